// XMLReader: the engine's reader for the XML data files of the DataManager. Not a general XML
// parser: it knows tags with attributes, text content, end tags, self-closing tags and comments,
// and nothing else (no DOCTYPE, CDATA, character references or namespaces). Tag tokens are
// normalised (blanks around '=' and before '>' dropped, runs of blanks joined), attribute values
// are unescaped (backslash escapes, then "&quot;" and "&amp;", each once). A scrambled container
// is unwrapped on Open. Every read stays inside the text and the token buffer.
#pragma once

#include <cstdint>

#define ZN_XML_TOKEN_SIZE 8192
#define ZN_XML_MAX_ATTRIBUTES 512

// One element. Texts point into the token buffer and live until the next NextElement.
struct znXmlElement {
    const char* name;  // null for text content
    int32_t count;
    const char* names[ZN_XML_MAX_ATTRIBUTES];
    const char* values[ZN_XML_MAX_ATTRIBUTES];
    bool closing;  // an end tag, or a self-closing tag
};

struct XMLReader {
    char* file_name = nullptr;
    int32_t length = 0;
    int32_t position = 0;
    znXmlElement element{};
    char* token = nullptr;  // ZN_XML_TOKEN_SIZE bytes from malloc, supplied by the user; freed by Close
    char* text = nullptr;   // length + 1 bytes, terminated
    bool valid = false;
    char* error = nullptr;  // why the last Open refused a file it read (its popup's text), or null

    // Reads the whole file (through OpenFile). False when it is missing (silently), an intact
    // container cannot be unwrapped, or its first non-blank character is not '<' (popup, kept
    // in error).
    bool Open(const char* name);
    // The same over bytes already in memory (copied).
    bool OpenBytes(const char* name, const void* data, int32_t size);
    // The next element, or null at the end, after an error, or without a token buffer.
    znXmlElement* NextElement();
    // Frees the text, the token buffer and the file name.
    void Close();

    char* NextToken();
    void ReportError(const char* message, char character);
    void FreeText();  // the text, the file name and the error; the token buffer stays
};

void UnescapeValue(char* text);
void DecodeEntities(char* text);
bool IsIdentifier(const char* text);
char* FindValueEnd(char* text);
