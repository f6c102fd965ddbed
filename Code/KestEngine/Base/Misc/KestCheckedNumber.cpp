/*
 * Turns text into a number that is certain to lie in the caller's range, or leaves the value
 * alone. ReadCheckedNumber trims the text, parses it into a long double, compares that with the
 * limits and converts to the target type last. Integers go through a strict digit parser and
 * floating-point types through strtold. ReadCheckedAttribute wraps this for an XML attribute and
 * logs the problem text.
 */
#include "KestEngine/Base/Misc/KestCheckedNumber.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace
{
// The cast matters because isspace is undefined for negative char values other than EOF.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

/// The text without its leading and trailing blanks.
std::string Trimmed(const char* text)
{
    const char* begin = text;
    while (*begin && IsBlank(*begin))
        ++begin;
    // end stays just past the last non-blank seen, so "  1 2 " gives "1 2" with its inner blank,
    // and text of blanks only gives an empty string.
    const char* end = begin;
    for (const char* p = begin; *p; ++p)
        if (!IsBlank(*p))
            end = p + 1;
    return std::string(begin, size_t(end - begin));
}

std::string Shown(long double value, bool integral)
{
    char text[64];
    // Integers are printed in full, because %g would show 4294967295 as 4.29497e+09.
    if (integral)
        std::snprintf(text, sizeof(text), "%.0Lf", value);
    else
        std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

/// A whole decimal number as sign and magnitude; false when the text is anything else.
bool ParseInteger(const std::string& text, bool* negative, unsigned long long* magnitude, bool* overflow)
{
    size_t i = 0;
    *negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        *negative = text[i++] == '-';
    // Refuses empty text and a lone sign, which would otherwise pass as 0.
    if (i == text.size())
        return false;
    unsigned long long result = 0;
    *overflow = false;
    for (; i < text.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        const unsigned digit = unsigned(text[i] - '0');
        // Tests before multiplying, so result never wraps. With a 64-bit maximum of
        // 18446744073709551615, a last digit of 5 still fits and 6 sets overflow. The loop goes on
        // after an overflow so that a later stray character still refuses the text; the magnitude
        // is then meaningless.
        if (result > (std::numeric_limits<unsigned long long>::max() - digit) / 10)
            *overflow = true;
        else
            result = result * 10 + digit;
    }
    *magnitude = result;
    return true;
}

/// The number the text stands for as a long double (exact for every integer of 64 bits); false
/// when it is not one. Infinities stand for numbers beyond every range.
template <class T>
bool ParseNumber(const std::string& text, long double* number)
{
    if (std::is_integral<T>::value)
    {
        bool negative = false;
        bool overflow = false;
        unsigned long long magnitude = 0;
        if (!ParseInteger(text, &negative, &magnitude, &overflow))
            return false;
        // Infinity makes an integer too long for 64 bits fail the caller's range test, so it is
        // clamped and not refused.
        const long double m =
            overflow ? std::numeric_limits<long double>::infinity() : static_cast<long double>(magnitude);
        *number = negative ? -m : m;
        return true;
    }
    // strtold would stop at the start of an empty text, which is also its end, and the check below
    // would accept it as 0.
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long double parsed = std::strtold(text.c_str(), &end);
    // The whole text must be consumed, so "1.5x" is refused. NaN has to go here because it
    // compares false with both limits and would pass the range test.
    if (end != text.c_str() + text.size() || std::isnan(parsed))
        return false;
    *number = parsed;
    return true;
}
}  // namespace

template <class T>
CheckedNumber ReadCheckedNumber(const char* text, T minimum, T maximum, T* value, std::string* problem)
{
    // The overload without limits passes 1 and 0 to land here. lowest() is used because min() of a
    // floating-point type is its smallest positive normal value.
    if (minimum > maximum)
    {
        minimum = std::numeric_limits<T>::lowest();
        maximum = std::numeric_limits<T>::max();
    }
    const bool integral = std::is_integral<T>::value;
    const std::string trimmed = Trimmed(text ? text : "");
    long double number = 0;
    if (!ParseNumber<T>(trimmed, &number))
    {
        // The kept value is read for the message, so value must be non-null and already
        // initialised.
        if (problem)
            *problem = "\"" + trimmed + "\" is not a number; " + Shown(static_cast<long double>(*value), integral) +
                       " is kept";
        return kNumberRefused;
    }
    // Compared before the cast to T, since converting an out-of-range floating number is
    // undefined. For int8_t limits -128 to 127, "300" becomes 127.
    if (number < static_cast<long double>(minimum) || number > static_cast<long double>(maximum))
    {
        const bool below = number < static_cast<long double>(minimum);
        *value = below ? minimum : maximum;
        if (problem)
            *problem = "\"" + trimmed + "\" is " + (below ? "below " : "above ") +
                       Shown(static_cast<long double>(*value), integral) + "; " +
                       Shown(static_cast<long double>(*value), integral) + " is used";
        return kNumberClamped;
    }
    *value = static_cast<T>(number);
    return kNumberRead;
}

template <class T>
bool ReadCheckedAttribute(const TiXmlElement* element, const char* name, T minimum, T maximum, T* value)
{
    const char* text = element && name ? element->Attribute(name) : nullptr;
    if (!text || !value)
        return false;
    // True means the attribute was present, not that its text was good: a refused text also
    // returns true, with the value unchanged.
    std::string problem;
    if (ReadCheckedNumber<T>(text, minimum, maximum, value, &problem) != kNumberRead)
        KestLog(3, "ERROR: The save's %s %s %s", element->Value(), name, problem.c_str());
    return true;
}

// The header only declares these templates, so other source files can link only to the types
// instantiated here. A new type needs its own line.
template bool ReadCheckedAttribute<int32_t>(const TiXmlElement*, const char*, int32_t, int32_t, int32_t*);
template bool ReadCheckedAttribute<uint32_t>(const TiXmlElement*, const char*, uint32_t, uint32_t, uint32_t*);
template bool ReadCheckedAttribute<float>(const TiXmlElement*, const char*, float, float, float*);

template CheckedNumber ReadCheckedNumber<int8_t>(const char*, int8_t, int8_t, int8_t*, std::string*);
template CheckedNumber ReadCheckedNumber<uint8_t>(const char*, uint8_t, uint8_t, uint8_t*, std::string*);
template CheckedNumber ReadCheckedNumber<int32_t>(const char*, int32_t, int32_t, int32_t*, std::string*);
template CheckedNumber ReadCheckedNumber<uint32_t>(const char*, uint32_t, uint32_t, uint32_t*, std::string*);
template CheckedNumber ReadCheckedNumber<int64_t>(const char*, int64_t, int64_t, int64_t*, std::string*);
template CheckedNumber ReadCheckedNumber<uint64_t>(const char*, uint64_t, uint64_t, uint64_t*, std::string*);
template CheckedNumber ReadCheckedNumber<float>(const char*, float, float, float*, std::string*);
template CheckedNumber ReadCheckedNumber<double>(const char*, double, double, double*, std::string*);
