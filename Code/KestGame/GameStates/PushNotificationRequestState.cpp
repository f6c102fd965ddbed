/*
 * Puts a two-answer question on a sliding panel and passes the answer on through a plain function
 * pointer. Setup stores the text and callback and parks the panel hidden, Show writes the text
 * into the layout, and OnButton acts on the answer, reports it and closes.
 */
#include "KestGame/GameStates/PushNotificationRequestState.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/Game/cGameBase.h"

PushNotificationRequestState::PushNotificationRequestState()
    : NoticeState("PushNotificationRequestState", "UI/PushNotificationRequestState/PushNotificationRequestState", 0),
      m_Callback(nullptr), m_Context(nullptr)
{
}

const TypeId* PushNotificationRequestState::StaticType()
{
    static const TypeName s_Name("PushNotificationRequestState");
    return &s_Name.id;
}

int PushNotificationRequestState::Setup(const char* message, AnswerCallback callback, void* context)
{
    m_Message = message ? message : "";
    m_Callback = callback;
    m_Context = context;
    LoadAndBind();
    SlidePanel(m_Panel.Get(), true, true);
    m_bShowPending = true;
    return 1;
}

void PushNotificationRequestState::Show()
{
    NoticeState::Show();
    KestSceneNode* panel = m_Panel.Get();
    if (!panel || m_Message.empty())
        return;
    // The message is spread over two text nodes; with an empty message the return above leaves the
    // layout's own wording in place.
    KestSceneNode* line1 = panel->FindChild(TypeId('t', 'x', 't', '2'), 0, TypeId());
    KestSceneNode* line2 = panel->FindChild(TypeId('t', 'x', 't', '3'), 0, TypeId());
    KestFontHandleBase::FitTextToTwoLines(120.0f, line1, line1, line2, m_Message.c_str());
}

int PushNotificationRequestState::OnButton(const TypeId& button)
{
    const TypeId okay('o', 'k', 'a', 'y');
    const TypeId cancel('c', 'a', 'n', 'c');
    if (button != okay && button != cancel)
        return 0;
    const bool accepted = button == okay;
    if (accepted)
    {
        if (KestOnline* online = GetStateOnline())
            online->RegisterForPushNotifications();
    }
    // Called before Close, with the caller's context handed back unchanged; a null callback is
    // allowed and the panel still closes.
    if (m_Callback)
        m_Callback(m_Context, accepted);
    if (cGameBase* game = GetGame())
        game->PlayButtonSound(button);
    Close();
    return 1;
}
