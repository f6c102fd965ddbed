#include "KestEngine/Base/Misc/KestTinyXml.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

#include <cstring>
#include <new>

namespace
{
// What TinyXML's own file loading does before it parses: CR LF and lone CR become LF.
void NormaliseLineEnds(char* text, size_t length)
{
    size_t out = 0;
    for (size_t in = 0; in < length; ++in)
    {
        char c = text[in];
        if (c == '\r')
        {
            if (in + 1 < length && text[in + 1] == '\n')
                ++in;
            c = '\n';
        }
        text[out++] = c;
    }
    text[out] = 0;
}

bool Fail(TiXmlDocument* document, int error, std::string* errorText)
{
    document->SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    if (errorText)
        *errorText = document->ErrorDesc();
    return false;
}
} // namespace

bool KestXmlLoadFromHandle(TiXmlDocument* document, FileHandle handle, std::string* errorText)
{
    if (!document)
        return false;
    document->Clear();
    document->ClearError();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || handle == 0)
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);

    FileHandle h = handle;
    uint32_t size = fs->GetFileSize(&h);
    int32_t position = fs->Tell(&h);
    if (position > 0)
        size = uint32_t(position) >= size ? 0 : size - uint32_t(position);
    if (size == 0)
        return Fail(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, errorText);

    // Sizes come from files and archive directories: an impossible one must fail, not abort.
    char* buffer = new (std::nothrow) char[size_t(size) + kKestXmlTextPadding];
    if (!buffer)
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);
    size_t got = XmlFileRead(buffer, 1, size, handle);
    if (got != size)
    {
        delete[] buffer;
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);
    }
    bool parsed = KestXmlParseBuffer(document, buffer, size, errorText);
    delete[] buffer;
    return parsed;
}

bool KestXmlParseBuffer(TiXmlDocument* document, char* buffer, size_t length, std::string* errorText)
{
    if (!document)
        return false;
    document->Clear();
    document->ClearError();
    if (!buffer)
        return Fail(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, errorText);
    std::memset(buffer + length, 0, kKestXmlTextPadding);
    NormaliseLineEnds(buffer, length);
    document->Parse(buffer, nullptr, TIXML_DEFAULT_ENCODING);
    if (document->Error())
    {
        if (errorText)
            *errorText = document->ErrorDesc();
        return false;
    }
    return true;
}

bool KestXmlLoadFile(TiXmlDocument* document, const char* name, FileLocation location)
{
    if (!document || !name)
    {
        LogError("ERROR: No XML document or file name given to load!");
        return false;
    }
    FileHandle handle = XmlFileOpen(name, "r", &location);
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s!", name);
        return false;
    }
    bool ok = KestXmlLoadFromHandle(document, handle, nullptr);
    XmlFileClose(handle);
    if (!ok)
        KestXmlLogParseFailure(name, document);
    return ok;
}

void KestXmlLogParseFailure(const char* name, const char* error, int row, int column)
{
    const char* file = name && name[0] ? name : "(unnamed)";
    if (row > 0 && column > 0)
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\" at line %d, column %d", file,
                error ? error : "", row, column);
    else if (row > 0)
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\" at line %d", file, error ? error : "", row);
    else
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\"", file, error ? error : "");
}

void KestXmlLogParseFailure(const char* name, const TiXmlDocument* document)
{
    // An empty or unreadable text has no place in it to name.
    const bool placed = document && document->ErrorId() != TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY &&
                        document->ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE;
    if (document)
        KestXmlLogParseFailure(name, document->ErrorDesc(), placed ? document->ErrorRow() : 0, document->ErrorCol());
    else
        KestXmlLogParseFailure(name, "no document", 0, 0);
}

bool KestXmlSaveToHandle(const TiXmlDocument* document, FileHandle handle)
{
    if (!document || handle == 0)
        return false;
    TiXmlPrinter printer;
    document->Accept(&printer);
    size_t size = printer.Size();
    if (size == 0)
        return true;
    return XmlFileWrite(printer.CStr(), 1, size, handle) == size;
}

bool KestXmlSaveFile(const TiXmlDocument* document, const char* name, FileLocation location)
{
    if (!document || !name)
    {
        LogError("ERROR: No XML document or file name given to save!");
        return false;
    }
    FileHandle handle = XmlFileOpen(name, "w", &location);
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s for writing!", name);
        return false;
    }
    bool written = KestXmlSaveToHandle(document, handle);
    // Buffered data reaches the disk only at close, so a full disk may show only there.
    bool closed = XmlFileClose(handle) == 0;
    if (!written || !closed)
    {
        KestLog(3, "ERROR: Failed to write XML file %s!", name);
        return false;
    }
    return true;
}
