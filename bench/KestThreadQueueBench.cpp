// Hand-off of small messages between two threads: the engine's queue (critical section
// plus counting event) against a plain mutex + deque + condition variable in the same run.

#include "KestEngine/Base/Misc/Threading/KestThreadQueue.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
const int kBatch = 20000;

// The 8-byte audio message is the queue's busiest element type.
struct Message
{
    int32_t kind;
    void* payload;
};

struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
    }
    LinuxThreadFactories factories;
};

void BM_KestThreadQueueHandOff(benchmark::State& state)
{
    static Platform s_Platform;
    KestThreadQueue<Message> queue;
    for (auto _ : state)
    {
        std::thread producer([&]() {
            for (int i = 0; i < kBatch; ++i)
                queue.Push(Message{i, nullptr});
        });
        Message message{0, nullptr};
        int64_t sum = 0;
        for (int i = 0; i < kBatch; ++i)
        {
            queue.Pop(message);
            sum += message.kind;
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_KestThreadQueueHandOff)->UseRealTime();

// The baseline: what a queue built from the standard library would cost.
class BaselineQueue
{
public:
    void Push(const Message& m)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Items.push_back(m);
        }
        m_Ready.notify_one();
    }
    void Pop(Message& out)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ready.wait(lock, [this]() { return !m_Items.empty(); });
        out = m_Items.front();
        m_Items.pop_front();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Message> m_Items;
};

void BM_MutexDequeConditionHandOff(benchmark::State& state)
{
    BaselineQueue queue;
    for (auto _ : state)
    {
        std::thread producer([&]() {
            for (int i = 0; i < kBatch; ++i)
                queue.Push(Message{i, nullptr});
        });
        Message message{0, nullptr};
        int64_t sum = 0;
        for (int i = 0; i < kBatch; ++i)
        {
            queue.Pop(message);
            sum += message.kind;
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MutexDequeConditionHandOff)->UseRealTime();

// The per-frame drain of an idle queue: one semaphore poll, no lock.
void BM_KestThreadQueueIdleTryPop(benchmark::State& state)
{
    static Platform s_Platform;
    KestThreadQueue<Message> queue;
    Message message{0, nullptr};
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.TryPop(message));
}
BENCHMARK(BM_KestThreadQueueIdleTryPop);
} // namespace
