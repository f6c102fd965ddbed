#pragma once
// "PushNotificationRequestState": asks the player for permission to send notifications
// ('okay' or 'canc'); 'okay' first asks the platform to register for push notifications.
// The answer callback gets (context, true for 'okay').

#include "KestGame/GameStates/NoticeState.h"

#include <string>

class PushNotificationRequestState : public NoticeState
{
public:
    typedef void (*AnswerCallback)(void* context, bool accepted);

    PushNotificationRequestState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        return HandleAskingMessage(sender, message);
    }

    /// Keeps the message (null empties it) and the callback, loads the layout and hides the
    /// panel (a layout without one is no fault); shown at the first active update. 1.
    int Setup(const char* message, AnswerCallback callback, void* context);
    const std::string& GetMessageText() const { return m_Message; }

protected:
    void Show() override;
    int OnButton(const TypeId& button) override;

private:
    std::string m_Message;
    AnswerCallback m_Callback;
    void* m_Context;
};
