#pragma once
// What the bounty board's card and the briefing show of a contract's goals, read from their
// texts as a player reads them.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"

#include <cctype>
#include <string>
#include <vector>

namespace SampleGame
{
/// The numbers a text prints, in order ("3 SEITAN BIRD, 5 BUCK" gives 3 and 5; "0/5" gives 0
/// and 5).
inline std::vector<int> NumbersIn(const std::string& text)
{
    std::vector<int> numbers;
    for (size_t i = 0; i < text.size();)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        numbers.push_back(std::stoi(text.substr(i, end - i)));
        i = end;
    }
    return numbers;
}

/// What a bounty card shows: the kill counts of its kill text, or the score of its digits,
/// and the theme of its picture (-1 when no picture or more than one shows).
struct CardShows
{
    std::vector<int> numbers;
    int pictureTheme = -1;
};

inline CardShows ReadCard(KestSceneNode* card)
{
    CardShows shows;
    KestSceneNode* rotation = FindNode(card, TypeId('r', 'o', 't', 'z'));
    KestSceneNode* pictures = FindNode(FindNode(rotation, TypeId('p', 'i', 'c', 't')), TypeId('p', 'i', 'c', 't'));
    // The outer picture node finds itself first: the inner one is its child.
    if (KestSceneNode* outer = FindNode(rotation, TypeId('p', 'i', 'c', 't')))
        for (int i = 0; i < outer->GetChildCount(); ++i)
            if (outer->GetChild(i)->GetName() == TypeId('p', 'i', 'c', 't'))
                pictures = outer->GetChild(i);
    for (int theme = 0; pictures && theme < 10; ++theme)
    {
        KestSceneNode* picture = pictures->FindChild(TypeId('t', 'h', 'e', char('0' + theme)), 0, TypeId());
        if (picture && picture->IsVisible())
            shows.pictureTheme = shows.pictureTheme == -1 ? theme : -2;
    }
    if (KestSceneNode* counts = FindNode(card, TypeId('e', 'c', 'o', 'u')))
    {
        std::string text;
        for (int i = 0; i < 3; ++i)
            text += TextOf(FindNode(counts, TypeId('t', 'e', 'x', char('0' + i)))) + " ";
        shows.numbers = NumbersIn(text);
    }
    // A card without kill counts shows a score.
    // (the body's digits, not the score icon).
    KestSceneNode* score =
        shows.numbers.empty() ? FindNode(FindNode(rotation, TypeId('m', 'c', 's', 'c')), TypeId('s', 'c', 'o', 'r')) : nullptr;
    if (score)
    {
        std::string digits;
        for (int i = 0; i < 10; ++i)
            if (KestSceneNode* digit = FindNode(score, TypeId('i', 't', 'e', char('0' + i))))
                digits += TextOf(digit);
        shows.numbers = NumbersIn(digits);
    }
    return shows;
}

/// The theme select's bounty board opened by its button and the board's tutorial pages read
/// and passed, until the board shows its cards (else a fatal failure).
inline void TapIntoTheBountyBoard(ScriptedHunt& run)
{
    ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'b', 'o', 'a')));
    run.Frames(60);
    for (int page = 0; page < 12 && TutorialOf(run) && !TutorialOf(run)->IsDone(); ++page)
    {
        TutorialState* tutorial = TutorialOf(run);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(run.TapNode(tutorial->GetFrameButton(last)));
        run.Frames(40);
    }
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("FrontEndStateBase"); }, 120))
        << Lines("the board never came up; the top states:", run.TopStates());
    run.Frames(30);
}

/// The goals the briefing's objective rows show (the time row left out), in row order.
inline std::vector<int> BriefingGoals(DabbetHunterPreHuntState* briefing)
{
    std::vector<int> goals;
    for (int i = 0; i < DabbetHunterPreHuntState::kSlotCount; ++i)
    {
        const DabbetHunterPreHuntState::ItemSlot& slot = briefing->GetSlot(i);
        const std::string text = TextOf(slot.count.Get());
        if (!slot.item || !slot.item->IsVisible() || text.empty() || text.find(':') != std::string::npos)
            continue;
        goals.push_back(NumbersIn(text).front());
    }
    return goals;
}

}  // namespace SampleGame
