#pragma once
// The content-placement and push-notification provider on Linux: it records what the glue
// asks of it (sessions, requests, preloads, push registration, tokens, handled notifications)
// in the service log and answers nothing by itself: tests make its callbacks (content will be
// fetched, fetched, dismissed, reward unlocked, token received, registration failed, a push
// asking to send a content request). Nothing leaves the machine. Main thread.

#include <string>
#include <vector>

class PlatformContentProvider
{
public:
    /// A content request the provider was given: the placement and its dimensions.
    struct Request
    {
        std::string placement;
        std::vector<std::pair<std::string, std::string> > dimensions;
        bool preload;
        bool sent;
    };

    /// Records a request (sent at once, or preloading) and answers its index.
    int AddRequest(const std::string& placement, const std::vector<std::pair<std::string, std::string> >& dimensions,
                   bool preload);
    void MarkSent(int index);
    const std::vector<Request>& GetRequests() const { return m_Requests; }

    void RegisterForPush() { ++m_Registrations; }
    int GetRegistrationCount() const { return m_Registrations; }
    void SetDeviceToken(const std::string& token) { m_Token = token; }
    bool HasDeviceToken() const { return !m_Token.empty(); }
    void HandleNotification(const std::string& info) { m_Handled.push_back(info); }
    const std::vector<std::string>& GetHandledNotifications() const { return m_Handled; }

    void Reset();

private:
    std::vector<Request> m_Requests;
    int m_Registrations = 0;
    std::string m_Token;
    std::vector<std::string> m_Handled;
};

PlatformContentProvider& GetPlatformContentProvider();
