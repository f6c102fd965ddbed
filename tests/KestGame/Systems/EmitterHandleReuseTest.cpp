// An emitter made after one was deleted takes the old one's memory, constructed anew: nothing
// of the old emitter (its tuning, its velocity source, its children, its holders) stays.

#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include "KestGame/Systems/WeaponTestSupport.h"
#include "Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/// A longer emitter class: its memory is not another class's.
class WideEmitter : public EmitterHandle
{
public:
    char m_Extra[64] = {};
};

/// An emitter as the objects that carry one make it: managed, deleted by its last release.
template <class T = EmitterHandle>
KestStrongRef<EmitterHandle> MakeEmitter()
{
    return KestStrongRef<EmitterHandle>(NewManaged<T>());
}

class EmitterHandleReuseTest : public ::testing::Test
{
protected:
    void SetUp() override { EmitterHandle::ReleaseSpareBlocks(); }
    void TearDown() override { EmitterHandle::ReleaseSpareBlocks(); }
};

}  // namespace

TEST_F(EmitterHandleReuseTest, AnEmitterMadeAfterOneWasDeletedTakesItsMemoryAndNothingOfIt)
{
    KestStrongRef<KestSceneNode> child(NewManaged<KestSceneNode>());
    KestStrongRef<GameObject> source(NewManaged<GameObject>());
    KestWeakRef<EmitterHandle> old;
    EmitterHandle* used = nullptr;
    const EmitterHandle fresh;
    {
        KestStrongRef<EmitterHandle> emitter = MakeEmitter();
        used = emitter.Get();
        old.Set(used);
        emitter->SetEmissionInterval(fresh.GetEmissionInterval() + 2.5f);
        emitter->SetVelocitySource(source.Get());
        child->SetParent(used);
        ASSERT_EQ(1, emitter->GetChildCount());
    }
    // Deleted for real: its holders read null and its child is let go.
    EXPECT_EQ(nullptr, old.Get());
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(1, EmitterHandle::GetSpareBlockCount());

    const uint64_t before = KestAllocationCount();
    KestStrongRef<EmitterHandle> next = MakeEmitter();
    EXPECT_EQ(before, KestAllocationCount());
    ASSERT_EQ(used, next.Get());
    EXPECT_EQ(0, EmitterHandle::GetSpareBlockCount());
    EXPECT_EQ(fresh.GetEmissionInterval(), next->GetEmissionInterval());
    EXPECT_EQ(0, next->GetChildCount());
    EXPECT_EQ(nullptr, next->GetParent());
    EXPECT_EQ(1, next->GetStrongCount());
    EXPECT_EQ(nullptr, old.Get()) << "a reference to the old emitter never reaches the new one";
}

TEST_F(EmitterHandleReuseTest, KeptMemoryIsBoundedAndGoesOnlyToAnEmitterOfItsSize)
{
    {
        std::vector<KestStrongRef<EmitterHandle>> many;
        for (int i = 0; i < EmitterHandle::kMaxSpareBlocks + 3; ++i)
            many.push_back(MakeEmitter());
    }
    EXPECT_EQ(EmitterHandle::kMaxSpareBlocks, EmitterHandle::GetSpareBlockCount());

    // A wider class finds no block of its size and takes the heap; the kept ones stay.
    const uint64_t before = KestAllocationCount();
    KestStrongRef<EmitterHandle> wide = MakeEmitter<WideEmitter>();
    EXPECT_EQ(before + 1, KestAllocationCount());
    EXPECT_EQ(EmitterHandle::kMaxSpareBlocks, EmitterHandle::GetSpareBlockCount());
    EmitterHandle::ReleaseSpareBlocks();
    EXPECT_EQ(0, EmitterHandle::GetSpareBlockCount());
}
