// The vertex records of primitive handles are kept when their handles go and made anew in
// the same memory for the next handle: a handle bound after another went takes no memory.

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"

#include "Support/KestCountingNew.h"
#include "Support/KestGLRenderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class OpenGLPrimitiveReuseTest : public KestGLRenderTest
{
protected:
    void SetUp() override
    {
        KestGLRenderTest::SetUp();
        ASSERT_EQ(1, m_Handle.Load(""));
        OpenGLPrimitiveData::ReleaseSpareRecords();
    }
    void TearDown() override
    {
        OpenGLPrimitiveData::ReleaseSpareRecords();
        KestGLRenderTest::TearDown();
    }
    OpenGLPrimitiveResource* Resource() { return static_cast<OpenGLPrimitiveResource*>(m_Handle.GetResource()); }
    OpenGLPrimitiveData* Make() { return static_cast<OpenGLPrimitiveData*>(Resource()->CreateInstance(&m_Handle)); }

    KestPrimitiveHandle m_Handle;
};

TEST_F(OpenGLPrimitiveReuseTest, ARecordMadeAfterOneWentTakesItsMemoryAndNothingOfItsState)
{
    KestStrongRef<RefCounted> first(Make());
    OpenGLPrimitiveData* used = static_cast<OpenGLPrimitiveData*>(first.Get());
    // The last owner's vertices, colour, counts and a buffer of its own.
    used->m_Vertices.resize(100);
    used->m_BuiltColour[0] = 0.25f;
    used->m_BuiltLightingModel = 2;
    used->m_bFillBlend = 1;
    used->m_FillCount = 90;
    used->m_EdgeCount = 10;
    glGenBuffers(1, &used->m_BufferName);
    ASSERT_NE(0u, used->m_BufferName);
    first.Reset();
    EXPECT_EQ(1, OpenGLPrimitiveData::GetSpareRecordCount());

    const uint64_t before = KestAllocationCount();
    KestStrongRef<RefCounted> second(Make());
    EXPECT_EQ(before, KestAllocationCount());
    OpenGLPrimitiveData* reused = static_cast<OpenGLPrimitiveData*>(second.Get());
    EXPECT_EQ(used, reused);
    EXPECT_EQ(0, OpenGLPrimitiveData::GetSpareRecordCount());
    EXPECT_TRUE(reused->m_Vertices.empty());
    EXPECT_GE(reused->m_Vertices.capacity(), 100u);
    EXPECT_EQ(0u, reused->m_BufferName);
    EXPECT_EQ(1.0f, reused->m_BuiltColour[0]);
    EXPECT_EQ(0, reused->m_BuiltLightingModel);
    EXPECT_EQ(0, reused->m_bFillBlend);
    EXPECT_EQ(0, reused->m_FillCount);
    EXPECT_EQ(0, reused->m_EdgeCount);
    EXPECT_FALSE(reused->IsReleased());
    EXPECT_EQ(1, reused->GetStrongCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A whole handle coming after one went: its binding takes no memory for the record.
    {
        KestPrimitiveHandle gone;
        ASSERT_EQ(1, gone.Load(""));
    }
    const int spares = OpenGLPrimitiveData::GetSpareRecordCount();
    ASSERT_GE(spares, 1);
    KestPrimitiveHandle next;
    ASSERT_EQ(1, next.Load(""));
    EXPECT_EQ(spares - 1, OpenGLPrimitiveData::GetSpareRecordCount());
}

TEST_F(OpenGLPrimitiveReuseTest, TheSparesAreBoundedAndShareableAcrossThreads)
{
    const int kMade = OpenGLPrimitiveData::kMaxSpareRecords + 8;
    std::vector<KestStrongRef<RefCounted>> records(kMade);
    for (KestStrongRef<RefCounted>& record : records)
        record = Make();
    // Released on a thread without GL (as a loader's handles may be), then taken on another.
    std::thread releaser([&] {
        for (KestStrongRef<RefCounted>& record : records)
            record.Reset();
    });
    releaser.join();
    EXPECT_EQ(OpenGLPrimitiveData::kMaxSpareRecords, OpenGLPrimitiveData::GetSpareRecordCount());

    std::vector<KestStrongRef<RefCounted>> again(4);
    std::thread maker([&] {
        for (KestStrongRef<RefCounted>& record : again)
            record = Make();
    });
    for (int i = 0; i < 4; ++i)
        KestStrongRef<RefCounted> local(Make());
    maker.join();
    EXPECT_EQ(OpenGLPrimitiveData::kMaxSpareRecords - 4, OpenGLPrimitiveData::GetSpareRecordCount());
}

TEST_F(OpenGLPrimitiveReuseTest, RecordsMadeAndLetGoOnSeveralThreadsAtOnceStayTheirHoldersOwn)
{
    // Handles are bound on the loader thread while the main thread's go: each thread makes
    // records as a handle's binding does, holds them a while and lets them go, so what one
    // thread keeps another takes at once. A record must stay its holder's until let go (its
    // vertices and counts untouched, it neither deleted nor kept meanwhile) and go once.
    const int kThreads = 4;
#if defined(__SANITIZE_THREAD__)
    // The race detector sees a wrong order in far fewer rounds than a crash needs.
    const int kRounds = 15000;
#else
    const int kRounds = 150000;
#endif
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t, &wrong] {
            for (int round = 0; round < kRounds; ++round)
            {
                KestStrongRef<RefCounted> held[3];
                for (int i = 0; i < 3; ++i)
                {
                    held[i] = Make();
                    OpenGLPrimitiveData* record = static_cast<OpenGLPrimitiveData*>(held[i].Get());
                    record->m_Vertices.resize(size_t(4 + i));
                    record->m_FillCount = t * 8 + i;
                }
                for (int i = 0; i < 3; ++i)
                {
                    OpenGLPrimitiveData* record = static_cast<OpenGLPrimitiveData*>(held[i].Get());
                    if (record->m_FillCount != t * 8 + i || record->m_Vertices.size() != size_t(4 + i) ||
                        record->GetStrongCount() != 1 || record->IsReleased())
                        wrong.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_LE(OpenGLPrimitiveData::GetSpareRecordCount(), OpenGLPrimitiveData::kMaxSpareRecords);

    // Every kept record is whole, its memory with its vertex room: as many records as are kept
    // are made again, each with the room a handle's record is made with, without the heap.
    const int kept = OpenGLPrimitiveData::GetSpareRecordCount();
    ASSERT_GT(kept, 0);
    std::vector<KestStrongRef<RefCounted>> again(static_cast<size_t>(kept));
    int fromTheHeap = 0;
    for (KestStrongRef<RefCounted>& record : again)
    {
        const uint64_t before = KestAllocationCount();
        record = Make();
        fromTheHeap += KestAllocationCount() != before ? 1 : 0;
    }
    EXPECT_EQ(0, fromTheHeap) << "of " << kept << " kept records";
    EXPECT_EQ(0, OpenGLPrimitiveData::GetSpareRecordCount());
}

TEST(KestPrimitiveArrayTest, AFewShapesTakeNoMemoryAndMoreKeepTheirOrderAndValues)
{
    KestPrimitiveArray list;
    Primitive shape;
    const uint64_t before = KestAllocationCount();
    for (int i = 0; i < KestPrimitiveArray::kInlinePrimitives; ++i)
    {
        shape.SetRectangle(float(i), 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(float(i), list.Add(shape)->GetPosition()[0]);
    }
    EXPECT_EQ(before, KestAllocationCount());

    for (int i = KestPrimitiveArray::kInlinePrimitives; i < 10; ++i)
    {
        shape.SetRectangle(float(i), 0.0f, 1.0f, 1.0f);
        list.Add(shape);
    }
    ASSERT_EQ(10, list.Count());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(float(i), list.Get(i)->GetPosition()[0]) << i;

    // Shrinking then growing brings back default shapes, inline and beyond.
    list.Resize(2);
    list.Resize(7);
    ASSERT_EQ(7, list.Count());
    EXPECT_EQ(1.0f, list.Get(1)->GetPosition()[0]);
    for (int i = 2; i < 7; ++i)
    {
        EXPECT_EQ(0.0f, list.Get(i)->GetPosition()[0]) << i;
        EXPECT_EQ(kPrimRectangle, list.Get(i)->m_PrimType) << i;
    }
    list.Clear();
    EXPECT_EQ(0, list.Count());
    list.Add(shape);
    EXPECT_EQ(9.0f, list.Get(0)->GetPosition()[0]);
}

} // namespace
