#pragma once
// Text fitting: spreading a text of any length over the text nodes a layout provides,
// measured with the nodes' fonts and x scales, the last line cut with an ellipsis when
// the text does not fit. The operations themselves belong to the text handle
// (KestFontHandle::FitTextToTwoLines, FitTextToThreeLines, FitTextToLines); these are the
// measures they share. Lines are shown as they are, never used as a format.

#include "KestEngine/Base/Graphics/KestFont.h"

#include <string>
#include <vector>

/// The width of the text on the node: GetTextWidth times the node's x scale.
float GetFittedTextWidth(KestFontHandleBase* node, const std::string& text);
/// The words of the text: the pieces between blanks, empty pieces dropped.
std::vector<std::string> SplitTextIntoWords(const char* text);
/// words[first..last) joined by single blanks.
std::string JoinWords(const std::vector<std::string>& words, size_t first, size_t last);
