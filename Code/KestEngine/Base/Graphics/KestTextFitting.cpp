/*
 * Spreads a text over one, two, three or a list of text nodes, measuring each trial line on the
 * node that will show it. The text is split into words and joined again by single blanks, so a
 * line breaks only between words. A cursor into the word list passes from line to line in the
 * three-line and list versions, while the two-line version compares whole splits. The three-line
 * version first tries the two-line one and fills greedily only when that had to cut. Text that is
 * left over is cut with an ellipsis, and the return value tells the caller so.
 */
#include "KestEngine/Base/Graphics/KestTextFitting.h"

#include "KestEngine/Base/File/KestPath.h"  // Required for: SplitString

#include <cmath>

namespace
{

// The two-line cut sets a blank before its dots; the three-line and list layouts put the dots
// directly after the last word.
const char* const kCutEllipsis = " ...";
const char* const kLineEllipsis = "...";

bool Fits(float maxWidth, KestFontHandleBase* node, const std::string& text)
{
    // A line exactly as wide as maxWidth still fits.
    return maxWidth >= GetFittedTextWidth(node, text);
}

void Show(KestFontHandleBase* node, const std::string& line)
{
    // Passing the line as an argument of "%s" keeps a percent sign in the text literal.
    KestFontHandleBase::SetText(node, "%s", line.c_str());
    KestSceneNode::SetVisible(node, true);
}

/// Takes words from next on while the line stays within maxWidth; answers the line.
std::string TakeWordsWhileFitting(float maxWidth, KestFontHandleBase* node, const std::vector<std::string>& words,
                                  size_t& next)
{
    // A word wider than the line on its own yields an empty line and leaves next where it was, so
    // the following line tries the same word again.
    std::string line;
    while (next < words.size())
    {
        const std::string trial = line.empty() ? words[next] : line + " " + words[next];
        if (!Fits(maxWidth, node, trial))
            break;
        line = trial;
        ++next;
    }
    return line;
}

/// The last line: every remaining word when they fit together; else the words that fit with
/// "..." directly after them, shown with it. emptyWhenNone: no word fits gives "" rather than "...".
std::string TakeLastLine(float maxWidth, KestFontHandleBase* node, const std::vector<std::string>& words,
                         size_t& next, bool emptyWhenNone, bool* cut)
{
    // The rest is tried without dots first, because reserving room for them would cut a text that
    // fits exactly. With 10 units per character and maxWidth 80, "one two three" needs 130;
    // "one..." takes 60 and "one two..." 100, so the line becomes "one..." and next stops at
    // "two".
    const std::string rest = JoinWords(words, next, words.size());
    if (Fits(maxWidth, node, rest))
    {
        next = words.size();
        *cut = false;
        return rest;
    }
    *cut = true;
    std::string line;
    while (next < words.size())
    {
        const std::string trial = line.empty() ? words[next] : line + " " + words[next];
        if (!Fits(maxWidth, node, trial + kLineEllipsis))
            break;
        line = trial;
        ++next;
    }
    if (line.empty() && emptyWhenNone)
        return line;
    return line + kLineEllipsis;
}

}  // namespace

float GetFittedTextWidth(KestFontHandleBase* node, const std::string& text)
{
    // The font width is scaled by x only: 100 units at scale 0.5 count as 50.
    return float(node->GetTextWidth(text.c_str(), int(text.size()))) * node->GetScale()[0];
}

std::vector<std::string> SplitTextIntoWords(const char* text)
{
    std::vector<std::string> words;
    SplitString(text ? text : "", words, " ", 1);
    return words;
}

std::string JoinWords(const std::vector<std::string>& words, size_t first, size_t last)
{
    std::string line;
    // An empty range gives "", which the two-line split needs for its first trial, where no word
    // is on the first line.
    for (size_t i = first; i < last && i < words.size(); ++i)
    {
        if (i > first)
            line += ' ';
        line += words[i];
    }
    return line;
}

int KestFontHandleBase::FitTextToTwoLines(float maxWidth, KestNode* singleNode, KestNode* line1Node,
                                          KestNode* line2Node, const char* text)
{
    KestFontHandleBase* single = AsTextNode(singleNode);
    KestFontHandleBase* line1 = AsTextNode(line1Node);
    KestFontHandleBase* line2 = AsTextNode(line2Node);
    if (!single || !line1 || !line2)
        return -1;
    const std::string whole = text ? text : "";

    // Only the single node shows the text here. The comparisons below matter because the
    // three-line version passes its first line as single too, and hiding it would hide the text
    // just shown.
    if (Fits(maxWidth, single, whole))
    {
        Show(single, whole);
        if (line1 != single)
            KestSceneNode::SetVisible(line1, false);
        if (line2 != single)
            KestSceneNode::SetVisible(line2, false);
        return 1;
    }

    // The most even split whose first line fits; ties go to the shorter first line.
    const std::vector<std::string> words = SplitTextIntoWords(text);
    std::string first;
    std::string second;
    bool chosen = false;
    float bestDifference = 0.0f;
    // With 10 units per character and maxWidth 60, "aa bb cc" gives differences of 80, 30 and 30
    // for zero, one and two words on top. The strict comparison keeps the earlier 30, so "aa"
    // stands over "bb cc". The second line's width is not checked until a split is chosen.
    for (size_t i = 0; i < words.size(); ++i)
    {
        const std::string a = JoinWords(words, 0, i);
        const std::string b = JoinWords(words, i, words.size());
        if (!Fits(maxWidth, line1, a))
            continue;
        const float difference = std::fabs(GetFittedTextWidth(line1, a) - GetFittedTextWidth(line2, b));
        if (!chosen || difference < bestDifference)
        {
            chosen = true;
            bestDifference = difference;
            first = a;
            second = b;
        }
    }

    int result = 2;
    // A cut text is still shown, but -1 reports it, and FitTextToThreeLines takes that as the sign
    // to use its third line.
    if (!Fits(maxWidth, line2, second))
    {
        result = -1;
        // Cut at the first word that no longer fits with the ellipsis after it.
        const std::vector<std::string> secondWords = SplitTextIntoWords(second.c_str());
        std::string kept;
        for (size_t i = 0; i < secondWords.size(); ++i)
        {
            const std::string trial = kept.empty() ? secondWords[i] : kept + " " + secondWords[i];
            if (!Fits(maxWidth, line2, trial + kCutEllipsis))
            {
                // When not even the first word fits with the dots, the second line stays empty
                // instead of showing dots alone.
                second = kept.empty() ? std::string() : kept + kCutEllipsis;
                break;
            }
            kept = trial;
        }
    }

    if (single != line1 && single != line2)
        KestSceneNode::SetVisible(single, false);
    Show(line1, first);
    Show(line2, second);
    return result;
}

int KestFontHandleBase::FitTextToThreeLines(float maxWidth, KestNode* line1Node, KestNode* line2Node,
                                            KestNode* line3Node, const char* text)
{
    KestFontHandleBase* line1 = AsTextNode(line1Node);
    KestFontHandleBase* line2 = AsTextNode(line2Node);
    KestFontHandleBase* line3 = AsTextNode(line3Node);
    if (!line1 || !line2 || !line3)
        return 0;

    // This attempt may already have written a cut text to the first two lines; the greedy layout
    // below overwrites both.
    if (FitTextToTwoLines(maxWidth, line1, line1, line2, text) != -1)
    {
        line3->Pause();
        return 1;
    }

    const std::vector<std::string> words = SplitTextIntoWords(text);
    size_t next = 0;
    const std::string first = TakeWordsWhileFitting(maxWidth, line1, words, next);
    const std::string second = TakeWordsWhileFitting(maxWidth, line2, words, next);
    bool cut = false;
    const std::string third = TakeLastLine(maxWidth, line3, words, next, true, &cut);

    Show(line1, first);
    Show(line2, second);
    Show(line3, third);
    return cut ? 0 : 1;
}

bool KestFontHandleBase::FitTextToLines(float maxWidth, const std::vector<KestNode*>& lineNodes, const char* text)
{
    // The nodes are checked before the first one is written, so a node that AsTextNode turns down
    // leaves the whole list as it was.
    if (lineNodes.empty())
        return false;
    std::vector<KestFontHandleBase*> lines;
    for (KestNode* node : lineNodes)
    {
        KestFontHandleBase* line = AsTextNode(node);
        if (!line)
            return false;
        lines.push_back(line);
    }

    const std::vector<std::string> words = SplitTextIntoWords(text);
    size_t next = 0;
    bool cut = false;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        KestFontHandleBase* line = lines[n];
        // The first line is exempt, so an empty text still goes through the normal path and is
        // shown there as an empty line.
        if (next >= words.size() && n > 0)
        {
            // Every word is placed: the rest stay empty and are not drawn.
            line->Pause();
            Show(line, std::string());
            continue;
        }
        const bool last = n + 1 == lines.size();
        // Dots are possible only on the last line; when no word fits there, it shows "..." alone.
        const std::string lineText = last ? TakeLastLine(maxWidth, line, words, next, false, &cut)
                                      : TakeWordsWhileFitting(maxWidth, line, words, next);
        Show(line, lineText);
    }
    return next >= words.size() && !cut;
}
