// Text fitting over a font in which every character is 10 units wide, so a line of n
// characters is 10n wide (times the node's x scale).

#include "KestEngine/Base/Graphics/KestTextFitting.h"

#include "KestEngine/Base/File/KestPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Builds the font description as text, so the tests need no font file. The advance of 10, not the
// glyph width of 8, sets the width of a line.
std::string WideFont()
{
    std::string text = "<font><info face=\"W\" size=\"10\" bold=\"0\" italic=\"0\" unicode=\"0\" stretchH=\"100\" "
                       "smooth=\"0\" aa=\"0\" padding=\"0,0,0,0\" spacing=\"0,0\" outline=\"0\"/><common "
                       "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\" pages=\"1\" packed=\"0\" "
                       "alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"/><pages><page id=\"0\" "
                       "file=\"w.png\"/></pages><chars count=\"95\">";
    // Covers the printable ASCII characters, 127 - 32 = 95 of them, which must agree with the
    // count attribute above. Texts in these tests have to keep to this range.
    for (int code = 32; code < 127; ++code)
        text += "<char id=\"" + std::to_string(code) +
                "\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xoffset=\"0\" yoffset=\"0\" xadvance=\"10\" page=\"0\" "
                "chnl=\"15\"/>";
    return text + "</chars></font>";
}

// A font made ready without a manager, a file or a texture upload.
class WideFontResource : public KestFontResource
{
public:
    WideFontResource()
    {
        // These flags are set by hand, since no manager creates this font; the fixture allocates
        // it with new.
        m_bManaged = true;
        m_bHeapOwned = true;
        const std::string text = WideFont();
        // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor,
        // so this has to be an EXPECT.
        EXPECT_TRUE(ParseFontDescription(text.data(), text.size(), "", m_Info));
        // Nothing loads the page image named in the description, so the state has to be set here.
        SetLoadState(kResourceLoadReady);
    }
};

class TextFittingTest : public ::testing::Test
{
protected:
    TextFittingTest() : m_Font(new WideFontResource)
    {
        KestFontHandle* nodes[] = {&m_Single, &m_Line1, &m_Line2, &m_Line3};
        for (KestFontHandle* node : nodes)
        {
            m_Font->Bind(node, "test");
            // The nodes start out playing, so that a test can see when fitting pauses one.
            node->Play();
        }
    }

    static std::string Shown(KestFontHandle& node)
    {
        if (node.GetNumPrintCommands() == 0)
            return "<none>";
        const TextPrintCommand* r = node.GetPrintCommand(0);
        return std::string(r->text, size_t(r->length));
    }

    // Declared before the handles and so destroyed after them: the font is still referenced while
    // they are being taken down.
    KestStrongRef<WideFontResource> m_Font;
    KestFontHandle m_Single;
    KestFontHandle m_Line1;
    KestFontHandle m_Line2;
    KestFontHandle m_Line3;
};

TEST_F(TextFittingTest, WordsAreThePiecesBetweenBlanks)
{
    const std::vector<std::string> words = SplitTextIntoWords("a  b ");
    // Word splitting drops the empty pieces that two blanks in a row or a blank at the end
    // produce; the general SplitString below keeps them.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), words);
    std::vector<std::string> all;
    SplitString("a  b ", all, " ", 0);
    EXPECT_EQ((std::vector<std::string>{"a", "", "b", ""}), all);
    // The end index is not included: 1 to 3 joins words 1 and 2.
    EXPECT_EQ("b c", JoinWords({"a", "b", "c"}, 1, 3));
    m_Line1.SetScale(2.0f, 1.0f);
    // Three characters of 10 at x scale 2 give 3 * 10 * 2 = 60.
    EXPECT_EQ(60.0f, GetFittedTextWidth(&m_Line1, "abc"));
}

TEST_F(TextFittingTest, ATextThatFitsGoesOnTheSingleNode)
{
    // Five characters are 50 wide and fit in 60. The percent sign must reach the node as it is and
    // not be read as a format.
    EXPECT_EQ(1, KestFontHandle::FitTextToTwoLines(60.0f, &m_Single, &m_Line1, &m_Line2, "50% x"));
    EXPECT_EQ("50% x", Shown(m_Single));
    EXPECT_TRUE(m_Single.IsVisible());
    EXPECT_FALSE(m_Line1.IsVisible());
    EXPECT_FALSE(m_Line2.IsVisible());
}

TEST_F(TextFittingTest, TwoLinesSplitWhereTheyAreMostEven)
{
    // Made visible first, so that hiding it has an effect that can be checked.
    KestSceneNode::SetVisible(&m_Single, true);
    // The whole text is 110 wide. Splitting after "aa" gives 20 and 80, after "bb" 50 and 50, so
    // the second split is taken.
    EXPECT_EQ(2, KestFontHandle::FitTextToTwoLines(60.0f, &m_Single, &m_Line1, &m_Line2, "aa bb aaaaa"));
    EXPECT_EQ("aa bb", Shown(m_Line1));
    EXPECT_EQ("aaaaa", Shown(m_Line2));
    EXPECT_FALSE(m_Single.IsVisible());
    EXPECT_TRUE(m_Line1.IsVisible());
    EXPECT_TRUE(m_Line2.IsVisible());

    // The scale of the nodes counts: at x scale 2 the same box holds half as much.
    m_Line1.SetScale(2.0f, 1.0f);
    m_Line2.SetScale(2.0f, 1.0f);
    m_Single.SetScale(2.0f, 1.0f);
    // Four characters at scale 2 are 80 wide and need two lines; at scale 1 they would be 40 and
    // fit the single node.
    EXPECT_EQ(2, KestFontHandle::FitTextToTwoLines(60.0f, &m_Single, &m_Line1, &m_Line2, "ab c"));
    EXPECT_EQ("ab", Shown(m_Line1));
    EXPECT_EQ("c", Shown(m_Line2));
}

TEST_F(TextFittingTest, TheSecondLineIsCutWithAnEllipsis)
{
    // The first line takes eight characters, exactly 80, so a line may fill the box completely. Of
    // the rest, "dd ee ..." would be 90, so only "dd ..." at 60 is left. The return value of -1
    // still comes with printed lines.
    EXPECT_EQ(-1, KestFontHandle::FitTextToTwoLines(80.0f, &m_Single, &m_Line1, &m_Line2, "aa bb cc dd ee ff gg"));
    EXPECT_EQ("aa bb cc", Shown(m_Line1));
    EXPECT_EQ("dd ...", Shown(m_Line2));

    // A single word wider than the box leaves both lines empty.
    EXPECT_EQ(-1, KestFontHandle::FitTextToTwoLines(50.0f, &m_Single, &m_Line1, &m_Line2, "abcdefghij"));
    EXPECT_EQ("", Shown(m_Line1));
    EXPECT_EQ("", Shown(m_Line2));

    // The same -1 is returned for a null node and for one that is not a font node, so the result
    // alone does not tell a refusal from a cut text.
    EXPECT_EQ(-1, KestFontHandle::FitTextToTwoLines(50.0f, nullptr, &m_Line1, &m_Line2, "x"));
    KestSceneNode plain;
    EXPECT_EQ(-1, KestFontHandle::FitTextToTwoLines(50.0f, &m_Single, &plain, &m_Line2, "x"));
}

TEST_F(TextFittingTest, ThreeLines)
{
    // Two lines are enough: the third is paused.
    ASSERT_EQ(kSceneNodePlaying, m_Line3.GetState());
    // Five characters fit on a line, so "aa bb" and "cc" are enough.
    EXPECT_EQ(1, KestFontHandle::FitTextToThreeLines(50.0f, &m_Line1, &m_Line2, &m_Line3, "aa bb cc"));
    EXPECT_EQ(kSceneNodePaused, m_Line3.GetState());

    // Three are needed; the third is not played again.
    EXPECT_EQ(1, KestFontHandle::FitTextToThreeLines(50.0f, &m_Line1, &m_Line2, &m_Line3, "aa bb cc dd ee ff"));
    EXPECT_EQ("aa bb", Shown(m_Line1));
    EXPECT_EQ("cc dd", Shown(m_Line2));
    EXPECT_EQ("ee ff", Shown(m_Line3));
    EXPECT_EQ(kSceneNodePaused, m_Line3.GetState());
    EXPECT_TRUE(m_Line3.IsVisible());

    // More than three: the third ends in "...".
    EXPECT_EQ(0, KestFontHandle::FitTextToThreeLines(50.0f, &m_Line1, &m_Line2, &m_Line3, "aa bb cc dd ee ff gg"));
    EXPECT_EQ("ee...", Shown(m_Line3));
    // The first remaining word is 120 wide, so not even one word fits before the dots and the line
    // stays empty.
    EXPECT_EQ(0, KestFontHandle::FitTextToThreeLines(50.0f, &m_Line1, &m_Line2, &m_Line3,
                                                     "aa bb cc dd eeeeeeeeeeee f"));
    EXPECT_EQ("", Shown(m_Line3));

    KestSceneNode plain;
    EXPECT_EQ(0, KestFontHandle::FitTextToThreeLines(50.0f, &m_Line1, &m_Line2, &plain, "x"));
}

TEST_F(TextFittingTest, AnyNumberOfLines)
{
    std::vector<KestNode*> lines = {&m_Line1, &m_Line2, &m_Line3};
    // Lines that are not needed are printed empty and paused, so no text of an earlier call
    // remains on them.
    EXPECT_TRUE(KestFontHandle::FitTextToLines(50.0f, lines, "aa bb"));
    EXPECT_EQ("aa bb", Shown(m_Line1));
    EXPECT_EQ("", Shown(m_Line2));
    EXPECT_EQ("", Shown(m_Line3));
    EXPECT_EQ(kSceneNodePaused, m_Line2.GetState());
    EXPECT_EQ(kSceneNodePaused, m_Line3.GetState());
    EXPECT_EQ(kSceneNodePlaying, m_Line1.GetState());

    EXPECT_TRUE(KestFontHandle::FitTextToLines(50.0f, lines, "aa bb cc dd ee ff"));
    EXPECT_EQ("cc dd", Shown(m_Line2));
    EXPECT_EQ("ee ff", Shown(m_Line3));

    std::vector<KestNode*> two = {&m_Line1, &m_Line2};
    // False means that the text was cut, not that nothing was printed: "cc dd ee" is 80 wide and
    // is shortened to "cc..." at 50.
    EXPECT_FALSE(KestFontHandle::FitTextToLines(50.0f, two, "aa bb cc dd ee"));
    EXPECT_EQ("aa bb", Shown(m_Line1));
    EXPECT_EQ("cc...", Shown(m_Line2));

    // A word too wide for a line waits for the next one, which here draws narrower.
    m_Line1.SetScale(2.0f, 1.0f);
    // At scale 2 the word is 80 wide on the first line and does not fit; on the second it is 40.
    EXPECT_TRUE(KestFontHandle::FitTextToLines(50.0f, two, "abcd"));
    EXPECT_EQ("", Shown(m_Line1));
    EXPECT_EQ("abcd", Shown(m_Line2));

    // Refusals change nothing.
    m_Line1.ClearPrintCommands();
    std::vector<KestNode*> withNull = {&m_Line1, nullptr};
    EXPECT_FALSE(KestFontHandle::FitTextToLines(50.0f, withNull, "aa"));
    EXPECT_EQ("<none>", Shown(m_Line1));
    // An empty list has no line to print on and is refused as well.
    EXPECT_FALSE(KestFontHandle::FitTextToLines(50.0f, std::vector<KestNode*>(), "aa"));
}

}  // namespace
