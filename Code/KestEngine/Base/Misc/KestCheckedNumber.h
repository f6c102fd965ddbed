#pragma once
// Numbers read from files the player's progress lives in. A text that is not a whole number
// in decimal (or not a finite float) is refused and the value left as it was; a number beyond
// the range the value can take is clamped to the nearer end. Each refusal or clamp is told
// in words that name the value, the text and what was kept, so a caller can log it.
//
//   int32_t coins = 0;
//   std::string problem;
//   if (ReadCheckedNumber("-5", int32_t(0), INT32_MAX, &coins, &problem) != kNumberRead)
//       KestLog(3, "ERROR: %s: Coins %s", fileName, problem.c_str());   // "-5" is below 0; 0 is used

#include <cstdint>
#include <string>

enum CheckedNumber
{
    kNumberRead,     ///< the text was a number in the range: the value is that number
    kNumberClamped,  ///< a number outside the range: the value is the nearer end of the range
    kNumberRefused,  ///< not a number (or NaN): the value is unchanged
};

/// Reads text into value within [minimum, maximum]. A range whose minimum is above its
/// maximum stands for the whole range of the type. Leading and trailing blanks are allowed;
/// integers take an optional sign and decimal digits only, floats what strtod takes except
/// NaN (infinities clamp). When problem is given and the answer is not kNumberRead, it
/// receives the words for the log ("\"abc\" is not a number; 12 is kept").
template <class T>
CheckedNumber ReadCheckedNumber(const char* text, T minimum, T maximum, T* value, std::string* problem = nullptr);

/// The same over the whole range of the type.
template <class T>
CheckedNumber ReadCheckedNumber(const char* text, T* value, std::string* problem = nullptr)
{
    return ReadCheckedNumber<T>(text, T(1), T(0), value, problem);
}

class TiXmlElement;

/// A number attribute of a save's element, read through ReadCheckedNumber. False, with the value
/// untouched, when the element or the attribute is missing. A refusal or a clamp is logged at
/// error level with the element's and the attribute's names and what was kept or used.
template <class T>
bool ReadCheckedAttribute(const TiXmlElement* element, const char* name, T minimum, T maximum, T* value);
