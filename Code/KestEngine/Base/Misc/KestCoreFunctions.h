#pragma once
// Small functions on NUL-terminated texts, the zlib inflate wrapper for data
// blocks and the discarding message formatter. A null text reads as "".

#include <cstddef>

/// Compares at most n characters without regard to case: the difference of the first
/// upper-cased characters that differ (as signed chars), else 0.
int StrNICmp(const char* a, const char* b, int n);
/// Byte-wise comparison, as strcmp.
int StrCmp(const char* a, const char* b);
/// StrNICmp without a length limit: StrICmp("ab", "a") is 'B' - '\0' = 66.
int StrICmp(const char* a, const char* b);
/// Bytes before the NUL.
int StrLen(const char* text);
/// Copies the source into a destination of destinationSize bytes; a source that does
/// not fit is cut and stays NUL-terminated (logged). Answers the destination.
char* SafeStrCpy(char* destination, size_t destinationSize, const char* source);
/// Appends the source to the destination's text within destinationSize bytes; what
/// does not fit is cut and the text stays NUL-terminated (logged). Answers 0.
int SafeStrCat(char* destination, size_t destinationSize, const char* source);
/// Inflates one whole zlib stream (optionally Base64 text first) into the output;
/// answers 1 when the stream ended within the output capacity, else 0.
int InflateBuffer(const void* input, int inputLength, void* output, int outputCapacity, int inputIsBase64);
/// Formats the message into a 512-byte local buffer and discards it; answers 0.
int FormatAndDiscard(const char* format, ...) __attribute__((format(printf, 1, 2)));
