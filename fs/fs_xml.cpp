// XMLReader: reading a document into memory, the tokenizer and the element splitter.
#include "fs/fs_xml.h"

#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "fs/fs_container.h"
#include "fs/fs_engine_files.h"

namespace {

// One byte short of the buffer, so the terminator written at token[len] after a full token still
// lands inside the ZN_XML_TOKEN_SIZE bytes, at index 8191.
const int kMaxToken = ZN_XML_TOKEN_SIZE - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The escaped-quote rule: a '"' preceded by a backslash that is not itself escaped.
// Only characters from start on are looked at.
bool IsEscapedQuote(const char* start, const char* quote) {
    // For a\" the quote is escaped; for a\\" the backslash before it is itself escaped, so the
    // quote is not. Only two characters back are inspected.
    return quote - start >= 1 && quote[-1] == '\\' && !(quote - start >= 2 && quote[-2] == '\\');
}

}  // namespace

// ---- Document ------------------------------------------------------------------------------

void XMLReader::FreeText() {
    free(text);
    text = nullptr;
    free(file_name);
    file_name = nullptr;
    free(error);
    error = nullptr;
    // Zero length and position make NextElement return null until a later Open succeeds.
    length = 0;
    position = 0;
    valid = false;
}

bool XMLReader::OpenBytes(const char* name, const void* data, int32_t size) {
    FreeText();
    // Refused input leaves valid false, as FreeText set it, with no file name kept.
    if (!name || !name[0] || size < 0 || (size > 0 && !data)) return false;
    file_name = StrDup(name);
    valid = true;

    if (IsScrambledContainer(data, size)) {
        int payload = 0;
        text = UnscrambleContainer(data, size, &payload);  // terminated, payload + 1 bytes
        if (!text) {
            valid = false;
            return false;
        }
        // length counts only the unwrapped payload, not the container's bytes.
        length = payload;
    } else {
        // One extra byte for the terminator. A zero size still yields a one-byte empty string, so
        // text is non-null whenever this branch succeeds.
        text = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        if (!text) {
            valid = false;
            return false;
        }
        if (size > 0) memcpy(text, data, static_cast<size_t>(size));
        text[size] = 0;
        length = size;
    }
    position = 0;

    // Empty or all-blank input passes this check and stays valid; the tokenizer then finds no
    // token and NextElement returns null.
    for (int32_t i = 0; i < length; i++) {
        char c = text[i];
        if (IsBlank(c)) continue;
        if (c == '<') return true;
        char message[4096];  // what a popup keeps of its text
        StrFormat(
            message, sizeof message,
            "First non-whitespace char in XML document needs to be '<'. First char in '%s' is #%d '%c'. "
            "Note: UTF8 BOM is not supported.\n",
            file_name, static_cast<int>(static_cast<signed char>(c)), c);
        ZN_Popup(ZN_POPUP_WARNING, "%s", message);
        error = StrDup(message);
        valid = false;
        return false;
    }
    return true;
}

bool XMLReader::Open(const char* name) {
    FreeText();
    znFileHandle* handle = name && name[0] ? ZNI_EngineOpenFile(name, "rb") : nullptr;
    if (!handle) return false;
    // Trust only the bytes that arrive: an entry cut short reads fewer than its size.
    int32_t size = handle->size > 0 ? handle->size : 0;
    char* bytes = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    int32_t got = 0;
    if (bytes) {
        while (got < size) {
            int n = ZNI_EngineReadFile(bytes + got, size - got, handle);
            // A short or failed read stops the loop; got then holds what arrived, and only that
            // much is parsed.
            if (n <= 0) break;
            got += n;
        }
    }
    // The handle is closed before the allocation check, so the out-of-memory path does not leave
    // it open.
    ZNI_EngineCloseFile(handle);
    if (!bytes) return false;
    bool ok = OpenBytes(name, bytes, got);
    free(bytes);
    return ok;
}

void XMLReader::Close() {
    FreeText();
    free(token);
    token = nullptr;
}

// ---- Errors --------------------------------------------------------------------------------

void XMLReader::ReportError(const char* message, char character) {
    // NextToken has already stepped past the offending character, so one step back starts the
    // excerpt on it: after reading text[9], position is 10 and the excerpt begins at text[9].
    int32_t from = position < 1 ? 0 : position - 1;
    if (from > length) from = length;
    char context[256];
    int32_t rest = length - from;
    // At most 254 bytes are copied, leaving room for the terminator in the 256-byte buffer.
    int32_t n = rest < 255 ? rest : 254;
    memcpy(context, text + from, static_cast<size_t>(n));
    context[n] = 0;
    // Counts the newlines before position, so the first line reports as 0.
    int line = 0;
    for (int32_t i = 0; i < position && i < length; i++)
        if (text[i] == '\n') line++;
    // Moving position to the end and clearing valid makes every later NextElement return null.
    position = length;
    valid = false;
    ZN_Popup(ZN_POPUP_WARNING,
             "Parsing error (%s) around line %d in XML '%s'. Unexpected character '%c' (%x) at:\n'%s'\n",
             message, line, file_name, character,
             static_cast<unsigned>(static_cast<unsigned char>(character)), context);
}

// ---- Tokenizer -----------------------------------------------------------------------------

char* XMLReader::NextToken() {
    // Reads one token, either text content up to the next '<' or a whole tag up to '>'. Tags have
    // their blanks normalised and comments cut out, while quoted runs are copied as they stand.
    // Null at the end of the text or after ReportError.
    if (!token || !text) return nullptr;
    int len = 0;
    bool in_quotes = false;
    bool in_tag = false;
    while (position < length) {
        char c = text[position++];
        if (in_quotes) {
            // The escape test looks at the token before c is appended. Once the buffer is full,
            // quoted characters are dropped, but the quote state is still tracked.
            bool escaped = IsEscapedQuote(token, token + len);
            if (len < kMaxToken) token[len++] = c;
            if (c == '"' && !escaped) in_quotes = false;
            continue;
        }
        if (c == '"') {
            if (len < kMaxToken) token[len++] = c;
            in_quotes = true;
            continue;
        }
        if (!in_tag) {
            if (c == '<') {
                bool has_content = false;
                // Text made only of blanks between tags is discarded here, because the '<' simply
                // restarts the token as a tag.
                for (int i = 0; i < len && !has_content; i++) has_content = !IsBlank(token[i]);
                if (has_content) {
                    // Stepping back leaves the '<' for the next call, which reads it as the start
                    // of a tag.
                    position--;
                    token[len] = 0;
                    return token;
                }
                token[0] = '<';
                len = 1;
                in_tag = true;
            } else if (c == '>') {
                ReportError("not expecting '>'", '>');
                return nullptr;
            } else {
                // Text content longer than the buffer is an error, whereas overlong tags and
                // quoted runs are truncated instead.
                if (len >= kMaxToken) {
                    ReportError("buffer overrun", ' ');
                    return nullptr;
                }
                token[len++] = c;
            }
            continue;
        }

        // In a tag. After a comment that opened the token there is no previous character.
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        char prev = len > 0 ? token[len - 1] : 0;
        // Example: <a  x = "1" > becomes <a x="1">. The second blank and the blank after '=' are
        // skipped here, '=' overwrites the blank before it below, and '>' replaces the blank
        // before it.
        if (c == ' ' && (len == 0 || prev == ' ' || prev == '<' || prev == '=')) continue;
        if (prev == '<') {
            if (c == '<') {
                ReportError("not expecting another '<'", '<');
                return nullptr;
            }
            if (c == '>') {
                ReportError("not expecting '<' yet", '>');
                return nullptr;
            }
        } else if (c == '>') {
            // For example, <a x="1" / followed by '>' becomes <a x="1"/>.
            if (prev == '/' && len >= 2 && token[len - 2] == ' ') {
                token[len - 2] = '/';
                token[len - 1] = '>';
                token[len] = 0;
                return token;
            }
            if (prev == ' ') {
                token[len - 1] = '>';
                token[len] = 0;
                return token;
            }
        }
        if (c == '=' && prev == ' ') len--;
        if (len < kMaxToken) {
            token[len++] = c;
            // Only inside a tag: once the last four characters written are <!--, the comment body
            // is skipped in the raw text rather than copied.
            if (len > 3 && memcmp(token + len - 4, "<!--", 4) == 0) {
                // The character after "<!--" goes with the comment, so the closing window can
                // reuse only the last '-': "<!--->" is a whole comment, "<!-->" is not.
                if (position >= length) return nullptr;
                position++;
                for (;;) {
                    if (position >= length) {
                        ReportError("Comment block not ended properly.", ' ');
                        return nullptr;
                    }
                    position++;
                    const char* w = text + position - 3;
                    // The window ends at the last consumed character, so it matches once the final
                    // '>' of --> has been read.
                    if (memcmp(w, "-->", 3) == 0) break;
                    if (memcmp(w, "<!-", 3) == 0) {
                        ReportError("New comment block start within a comment block.", '<');
                        return nullptr;
                    }
                }
                // Dropping the <!-- lets the token continue as if the comment were not there. A
                // comment that opened the token leaves it empty while in_tag stays set.
                len -= 4;
                continue;
            }
        }
        if (c == '>') {
            token[len] = 0;
            return token;
        }
    }
    // Text content running to the end with no following '<' yields null, not a token.
    return nullptr;
}

// ---- Elements ------------------------------------------------------------------------------

znXmlElement* XMLReader::NextElement() {
    if (!token || !valid || position >= length) return nullptr;
    char* t = NextToken();
    if (!t) return nullptr;
    // The one element is reused by every call, so a caller must be done with the previous result
    // first.
    znXmlElement& e = element;
    e.name = nullptr;
    e.count = 0;
    e.closing = false;

    // A token not starting with '<' is text content: name stays null and the text is the single
    // DATA value.
    if (t[0] != '<') {
        e.count = 1;
        e.names[0] = "DATA";
        e.values[0] = t;
        return &e;
    }

    char* p = t + 1;
    if (*p == '/') {
        e.closing = true;
        p++;
    }
    e.name = p;
    char* q = p;
    while (*q && *q != ' ' && *q != '>') q++;
    // No blank or '>' means the token lacks its closing '>'; the rest is taken as the name.
    if (*q == 0) return &e;
    if (*q == '>') {
        *q = 0;
        // <a/> gives the name a with closing set.
        if (q > p && q[-1] == '/') {
            e.closing = true;
            q[-1] = 0;
        }
        return &e;
    }
    *q = 0;
    if (position >= length) return nullptr;
    p = q + 1;

    for (;;) {
        char* name = p;
        // A malformed attribute shows a popup and returns null, but valid and position are left as
        // they are.
        char* eq = strchr(p, '=');
        if (!eq) {
            ZN_Popup(ZN_POPUP_WARNING, "XMLReader Parsing Error A at byte %d/%d\n", position, length);
            return nullptr;
        }
        *eq = 0;
        if (!IsIdentifier(name)) {
            ZN_Popup(ZN_POPUP_WARNING, "XMLReader Parsing Error A at byte %d/%d\n", position, length);
            return nullptr;
        }
        char* value = eq + 1;
        // FindValueEnd stops at an unquoted blank, at '>', or at the '/' of "/>". For x="a b"/>
        // the value becomes a b and end is '/', which marks the tag as self-closing.
        q = FindValueEnd(value);
        if (*value == '"') value++;
        char end = *q;
        if (end == '/') e.closing = true;
        if (q - 1 >= value && q[-1] == '"')
            q[-1] = 0;
        else
            *q = 0;
        // Backslash escapes are resolved before entities.
        UnescapeValue(value);
        DecodeEntities(value);
        e.names[e.count] = name;
        e.values[e.count] = value;
        e.count++;

        if (e.count == ZN_XML_MAX_ATTRIBUTES) {
            ZN_Popup(ZN_POPUP_WARNING, "Too many blocks (%d limit) in object '%s' in xml '%s'.\n",
                     ZN_XML_MAX_ATTRIBUTES, e.name, file_name);
            // The rest is ignored, but a self-closing tag stays closing.
            if (end != 0) {
                size_t rest = strlen(q + 1);
                if (rest >= 2 && strcmp(q + 1 + rest - 2, "/>") == 0) e.closing = true;
            }
            return &e;
        }
        // end 0 means the token ended inside this value.
        if (end == 0) return &e;  // the token ends here: nothing lies behind it
        p = q + 1;
        if (p[0] == '/' && p[1] == '>') {
            e.closing = true;
            return &e;
        }
        if (*p == '>' || *p == 0) return &e;
        if (position >= length) return nullptr;
    }
}

// ---- Value helpers -------------------------------------------------------------------------

bool IsIdentifier(const char* text) {
    // An empty name passes. A digit is allowed only after the first character, so x1 passes and 1x
    // fails.
    for (int i = 0; text[i]; i++) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

char* FindValueEnd(char* text) {
    bool in_quotes = false;
    char* p = text;
    for (; *p; p++) {
        if (*p == '"') {
            // Inside a quoted run an escaped quote does not end it; outside a run every quote
            // toggles.
            if (!(in_quotes && IsEscapedQuote(text, p))) in_quotes = !in_quotes;
            continue;
        }
        if (in_quotes) continue;
        if (*p == ' ') return p;
        if (*p == '>') return p > text && p[-1] == '/' ? p - 1 : p;
    }
    // With no stop character the terminator is returned.
    return p;
}

void UnescapeValue(char* text) {
    // Rewritten in place: each escape turns two input characters into at most one, so out never
    // passes p.
    char* out = text;
    for (const char* p = text; *p; p++) {
        if (*p != '\\') {
            *out++ = *p;
            continue;
        }
        char next = p[1];
        if (next == 0) break;
        p++;
        switch (next) {
            case 'n':
                *out++ = '\n';
                break;
            case 'r':
                *out++ = '\r';
                break;
            case 't':
                *out++ = '\t';
                break;
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            // An unknown escape drops both characters, so a backslash followed by q yields
            // nothing. A lone trailing backslash is dropped by the break above.
            default:
                break;
        }
    }
    *out = 0;
}

namespace {

void ReplaceAll(char* text, const char* from, char to) {
    size_t n = strlen(from);
    char* out = text;
    for (const char* p = text; *p;) {
        // In place: from is never shorter than the single replacement character, so the write
        // never overtakes the read.
        if (strncmp(p, from, n) == 0) {
            *out++ = to;
            p += n;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
}

}  // namespace

void DecodeEntities(char* text) {
    // Each entity is replaced once, with &quot; first, so &amp;quot; ends as &quot; and not as a
    // quote.
    ReplaceAll(text, "&quot;", '"');
    ReplaceAll(text, "&amp;", '&');
}
