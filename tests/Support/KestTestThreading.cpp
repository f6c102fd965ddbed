#include "Support/KestTestThreading.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <thread>

KestRecordingFactories::KestRecordingFactories()
    : ThreadPrimitiveFactories(&m_CriticalSections, &m_Events, &m_Services)
{
}

int KestRecordingFactories::Recorder::Create(const char* tag, RefHolder* out)
{
    int delay = m_CreateDelayMicroseconds.load();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    RefCounted* made;
    if (m_bEvents)
        made = new KestEvent();
    else
        made = new KestCriticalSection();
    out->Assign(made, kRefStrong);
    Record(tag, made);
    return 1;
}

int KestRecordingFactories::Recorder::CreateInPlace(const char* tag, void* storage, size_t size, RefHolder* out)
{
    if (m_bEvents || !m_bOfferInPlace.load())
        return 0;
    int delay = m_CreateDelayMicroseconds.load();
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    PosixCriticalSectionFactory platform;
    if (platform.CreateInPlace(tag, storage, size, out) != 1)
        return 0;
    Record(tag, out->object);
    ++m_InPlaceCreates;
    return 1;
}

void KestRecordingFactories::Recorder::Record(const char* tag, RefCounted* made)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names.push_back(tag ? tag : "");
        m_LastCreated = made;
    }
    ++m_Creates;
}

int KestRecordingFactories::Recorder::Destroy(RefHolder* holder)
{
    (void)holder;
    ++m_Destroys;
    return 1;
}

std::vector<std::string> KestRecordingFactories::Recorder::Names()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Names;
}

KestTestThreading::KestTestThreading(bool threading, ThreadPrimitiveFactories* factories)
    : m_Previous(GetThreadPrimitiveFactories()), m_bPreviousThreading(IsThreadingEnabled())
{
    m_Linux.Init();
    SetThreadPrimitiveFactories(factories ? factories : &m_Linux);
    SetThreadingEnabled(threading);
}

KestTestThreading::~KestTestThreading()
{
    SetThreadingEnabled(m_bPreviousThreading);
    SetThreadPrimitiveFactories(m_Previous);
}

bool KestWaitForFreeThreads(int count)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (ThreadServices::GetFreeThreadCount() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> KestProcessThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread that ended since the list was read has no name left: it is not counted.
        if (comm && std::getline(comm, name))
            names.push_back(name);
    }
    closedir(tasks);
    return names;
}

std::vector<std::string> KestProcessThreadNamesBeforeARun()
{
    // A thread started and joined first: a sanitizer's runtime starts a helper thread of its
    // own with the process's first thread, which then stays to the end.
    std::thread([] {}).join();
    std::vector<std::string> names = KestProcessThreadNames();
    for (int i = 0; i < 50; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<std::string> now = KestProcessThreadNames();
        if (now.size() == names.size())
            break;
        names = now;
    }
    return names;
}

bool KestWaitForProcessThreads(size_t count)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (KestProcessThreadNames().size() <= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string KestJoinThreadNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}
