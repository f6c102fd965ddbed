/*
 * Tests a first-in, first-out queue that hands values between threads, with a TryPop that returns
 * at once and a Pop that waits for a push. The queue makes its critical section and event when it
 * is constructed, so the tests set up the threading environment before the queue. They go from one
 * thread, through growth of the storage and a blocked consumer, to several producers and
 * consumers. The last ones cover destruction with items still queued and a queue that has no
 * primitives at all.
 */
#include "KestEngine/Base/Misc/Threading/KestThreadQueue.h"

#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(KestThreadQueue, MakesNamedPrimitivesWhateverTheThreadingFlag)
{
    KestRecordingFactories factories;
    KestTestThreading threading(false, &factories);
    // These outlive the queue and hold only weak references, so they do not keep its primitives
    // alive and turn null when those are destroyed.
    RefHolder section, event;
    {
        KestThreadQueue<int> queue;
        EXPECT_EQ(factories.m_CriticalSections.Names(),
                  std::vector<std::string>{"KestThreadQueue::m_CriticalSection"});
        EXPECT_EQ(factories.m_Events.Names(), std::vector<std::string>{"KestThreadQueue::m_Event"});
        section.Assign(factories.m_CriticalSections.m_LastCreated, kRefWeak);
        event.Assign(factories.m_Events.m_LastCreated, kRefWeak);
    }
    EXPECT_EQ(factories.m_CriticalSections.m_Destroys.load(), 1);
    EXPECT_EQ(factories.m_Events.m_Destroys.load(), 1);
    EXPECT_EQ(section.object, nullptr) << "the queue's critical section dies with it";
    EXPECT_EQ(event.object, nullptr) << "the queue's event dies with it";
}

TEST(KestThreadQueue, FirstInFirstOutAndTryPopOnEmpty)
{
    KestTestThreading threading;
    KestThreadQueue<int> queue;
    int out = 42;
    EXPECT_FALSE(queue.TryPop(out));
    EXPECT_EQ(out, 42) << "an empty queue leaves out alone";

    for (int i = 1; i <= 10; ++i)
        queue.Push(i);
    std::vector<int> got;
    while (queue.TryPop(out))
        got.push_back(out);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "ten pushes, ten true pops, then false";
}

TEST(KestThreadQueue, KeepsOrderWhenItGrowsWrappedAroundAndReleasesTakenItems)
{
    // The items live in a ring: pops and pushes move its start along, and it grows while the
    // queued run wraps past its end. Order must survive, and a taken item must not linger.
    KestTestThreading threading;
    KestThreadQueue<std::string> queue;
    int next = 0, expected = 0;
    std::vector<std::string> wrong;
    std::string out;
    // Each round pushes more than it pops, so the queued run grows as its start moves: round 0
    // pushes 5 and pops 3, round 1 pushes 12 and pops 8. After six rounds 135 are pushed and 93
    // popped, which leaves 42 for the loop below.
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 5 + 7 * round; ++i)
            queue.Push(std::string(40, 'a') + std::to_string(next++));
        for (int i = 0; i < 3 + 5 * round && queue.TryPop(out); ++i)
        {
            // expected advances on a mismatch too, so one wrong item does not stop the count.
            if (out != std::string(40, 'a') + std::to_string(expected++))
                wrong.push_back(out);
        }
    }
    while (queue.TryPop(out))
    {
        if (out != std::string(40, 'a') + std::to_string(expected++))
            wrong.push_back(out);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " items out of order, first " << wrong.front();
    EXPECT_EQ(expected, next) << "every pushed item is popped once";
}

TEST(KestThreadQueue, BlockingPopWakesOnPush)
{
    KestWatchedLocks watched;  // shows when the consumer is blocked in its wait
    KestTestThreading threading(true, &watched);
    KestThreadQueue<int> queue;
    std::atomic<bool> popped{false};
    std::atomic<int> got{0};
    std::thread consumer([&]() {
        int value = 0;
        queue.Pop(value);
        // The value is stored before the flag, so whoever sees popped as true can also read the
        // value.
        got = value;
        popped = true;
    });
    // Waiting for popped as well ends the wait if Pop returns too early, and the next check then
    // reports it.
    EXPECT_TRUE(KestWaitUntil([&] { return watched.Blocked() > 0 || popped.load(); }));
    EXPECT_FALSE(popped.load()) << "Pop blocks while the queue is empty";
    EXPECT_EQ(watched.Blocked(), 1);
    queue.Push(17);
    consumer.join();
    EXPECT_EQ(got.load(), 17);
}

namespace
{
struct Message
{
    int producer;
    int sequence;
};

// The argument of one engine thread. Only the consumer that owns it appends to received, so it
// needs no lock as long as the test reads it after that thread has ended.
struct Exchange
{
    KestThreadQueue<Message>* queue;
    int producer;
    int count;
    std::vector<Message> received;
};

int Produce(void* argument)
{
    Exchange* exchange = static_cast<Exchange*>(argument);
    for (int i = 0; i < exchange->count; ++i)
        exchange->queue->Push(Message{exchange->producer, i});
    return 0;
}

// Pops a fixed number of messages. The consumers' counts must add up to no more than the
// producers' counts, or a consumer would wait for ever on an empty queue.
int Consume(void* argument)
{
    Exchange* exchange = static_cast<Exchange*>(argument);
    for (int i = 0; i < exchange->count; ++i)
    {
        // The -1 is no valid producer, so a Pop that returned without writing a message would be
        // caught by the test.
        Message message{-1, -1};
        exchange->queue->Pop(message);
        exchange->received.push_back(message);
    }
    return 0;
}
} // namespace

TEST(KestThreadQueue, HandsValuesBetweenEngineThreadsInOrder)
{
    KestTestThreading threading;
    ThreadServices* services = threading.Services();
    ASSERT_TRUE(KestWaitForFreeThreads(4));
    const int kPerProducer = 20000;
    KestThreadQueue<Message> queue;

    Exchange producers[2] = {{&queue, 0, kPerProducer, {}}, {&queue, 1, kPerProducer, {}}};
    Exchange consumers[2] = {{&queue, -1, kPerProducer, {}}, {&queue, -1, kPerProducer, {}}};
    // Taken before the threads start, so that waiting for this number again means all four have
    // ended and their results can be read.
    int freeBefore = ThreadServices::GetFreeThreadCount();
    RefHolder handles[4];
    ASSERT_TRUE(services->CreateThread("consumer", &Consume, &consumers[0], 2, &handles[0]));
    ASSERT_TRUE(services->CreateThread("consumer", &Consume, &consumers[1], 2, &handles[1]));
    ASSERT_TRUE(services->CreateThread("producer", &Produce, &producers[0], 2, &handles[2]));
    ASSERT_TRUE(services->CreateThread("producer", &Produce, &producers[1], 2, &handles[3]));
    ASSERT_TRUE(KestWaitForFreeThreads(freeBefore));

    int total = 0;
    for (Exchange& consumer : consumers)
    {
        // Whichever consumer takes them, a producer's values come out in the order pushed.
        int last[2] = {-1, -1};
        for (const Message& m : consumer.received)
        {
            ASSERT_TRUE(m.producer == 0 || m.producer == 1);
            // Gaps are allowed because the other consumer may take the values between: one may see
            // 0, 1, 4 while the other gets 2 and 3.
            EXPECT_GT(m.sequence, last[m.producer]);
            last[m.producer] = m.sequence;
        }
        total += int(consumer.received.size());
    }
    EXPECT_EQ(total, 2 * kPerProducer);
    Message leftover;
    EXPECT_FALSE(queue.TryPop(leftover));
    for (RefHolder& h : handles)
        h.Unlink(kRefStrong);
}

TEST(KestThreadQueue, SingleProducerSingleConsumerKeepsExactOrder)
{
    KestTestThreading threading;
    KestThreadQueue<int> queue;
    const int kCount = 50000;
    std::vector<int> received;
    // With a single consumer nothing can be taken in between, so value i must arrive exactly at
    // position i. received belongs to this thread until the join.
    std::thread consumer([&]() {
        for (int i = 0; i < kCount; ++i)
        {
            int value = -1;
            queue.Pop(value);
            received.push_back(value);
        }
    });
    for (int i = 0; i < kCount; ++i)
        queue.Push(i);
    consumer.join();
    ASSERT_EQ(int(received.size()), kCount);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[i], i);
}

TEST(KestThreadQueue, DestroyingFreesQueuedItems)
{
    KestTestThreading threading;
    // The leak checker of the sanitizer build would report strings that were not freed.
    KestThreadQueue<std::string>* queue = new KestThreadQueue<std::string>();
    queue->Push(std::string(100, 'a'));
    queue->Push(std::string(200, 'b'));
    std::string first;
    // Takes one string out, so the queue is destroyed with one slot already used and one string
    // still queued.
    ASSERT_TRUE(queue->TryPop(first));
    EXPECT_EQ(first, std::string(100, 'a'));
    delete queue;
}

TEST(KestThreadQueue, WithoutFactoriesWorksForOneThreadAndSaysSo)
{
    KestTestThreading threading(false);
    // Must come before the queue is constructed, since that is when it asks for its primitives.
    // The log also has to exist by then to catch both messages.
    SetThreadPrimitiveFactories(nullptr);
    KestTestLog log;
    KestThreadQueue<int> queue;
    EXPECT_TRUE(log.Contains("KestThreadQueue::m_CriticalSection"));
    EXPECT_TRUE(log.Contains("KestThreadQueue::m_Event"));
    int out = 0;
    EXPECT_FALSE(queue.TryPop(out));
    EXPECT_FALSE(queue.Pop(out)) << "an empty queue without an event cannot wait";
    queue.Push(3);
    queue.Push(4);
    // With an item queued Pop has nothing to wait for, so it succeeds even without an event.
    EXPECT_TRUE(queue.Pop(out));
    EXPECT_EQ(out, 3);
    EXPECT_TRUE(queue.TryPop(out));
    EXPECT_EQ(out, 4);
}
