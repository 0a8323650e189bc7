// DataManager: the database cache, the XML and CSV loaders, the CSV reader and the lookups.
#include "fs/fs_data.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "fs/fs_engine_files.h"
#include "fs/fs_hooks.h"
#include "fs/fs_xml.h"

// Filled by the configuration, read by the bitmap settings.
znArray<znDataArray*> zn_manifest_list;

namespace fs_hooks {

// A function-local static: the cache is built on the first call, so it exists whenever the first
// caller needs it.
DatabaseCache& Cache() {
    static DatabaseCache cache;
    return cache;
}

// Recursive, so a thread already inside GetDatabase can take it again without blocking itself.
std::recursive_mutex& CacheLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace fs_hooks

using namespace fs_hooks;

namespace {

// Value buffer of 4095 characters plus the terminator; longer values are cut, and their remaining
// bytes are still consumed.
const int kCsvValueMax = 4095;
// Header names are cut at 511 characters the same way.
const int kCsvColumnMax = 511;
const int kPopupTextSize = 4096;  // what a popup keeps of its text

const char* OrNull(const char* text) {
    return text ? text : "(null)";
}

void FreeText(char*& text) {
    free(text);
    text = nullptr;
}

// A failed load in one statement: the popup, and its text kept as the database's load error.
bool FailLoad(znDatabase* database, int kind, const char* format, ...) ZN_PRINTF_FORMAT(3, 4);
// The popup receives the text through "%s", so percent signs in a file name are not read as a
// second format. Any earlier load_error is freed before the new copy is stored.
bool FailLoad(znDatabase* database, int kind, const char* format, ...) {
    char text[kPopupTextSize];
    va_list args;
    va_start(args, format);
    StrFormatV(text, kPopupTextSize, format, args);
    va_end(args);
    ZN_Popup(kind, "%s", text);
    FreeText(database->load_error);
    database->load_error = StrDup(text);
    return false;
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------

znDataParam::znDataParam(const char* name_text, const char* value_text)
    : name(name_text ? StrDup(name_text) : nullptr), value(value_text ? StrDup(value_text) : nullptr) {}

// The members start null from their initializers, so the frees inside the assignment do nothing
// here.
znDataParam::znDataParam(const znDataParam& other) {
    *this = other;
}

// Both copies are made before the old texts are freed; a null text in other stays null here.
znDataParam& znDataParam::operator=(const znDataParam& other) {
    if (this == &other) return *this;
    char* n = other.name ? StrDup(other.name) : nullptr;
    char* v = other.value ? StrDup(other.value) : nullptr;
    free(name);
    free(value);
    name = n;
    value = v;
    return *this;
}

znDataParam::~znDataParam() {
    free(name);
    free(value);
}

void znDataParam::SetName(const char* text) {
    if (!text) return;
    char* copy = StrDup(text);
    free(name);
    name = copy;
}

void znDataParam::SetValue(const char* text) {
    if (!text) return;
    char* copy = StrDup(text);
    free(value);
    value = copy;
}

znDataNode::znDataNode(const char* node_id) : id(node_id ? StrDup(node_id) : nullptr) {}

znDataNode::~znDataNode() {
    free(id);
}

const char* znDataNode::GetParam(const znDataNode* node, const char* name) {
    if (!node || !name) return nullptr;
    for (int i = 0; i < node->params.count; i++)
        if (StrEquals(node->params.data[i].name, name)) return node->params.data[i].value;
    return nullptr;
}

// Only the first parameter of that name is updated; later duplicates keep their values.
void znDataNode::SetParam(znDataNode* node, const char* name, const char* value) {
    if (!node || !name) return;
    for (int i = 0; i < node->params.count; i++) {
        if (StrEquals(node->params.data[i].name, name)) {
            node->params.data[i].SetValue(value);
            return;
        }
    }
    node->params.Append(znDataParam(name, value));
}

znDataArray::~znDataArray() {
    nodes.DeleteAll();
}

// Linear search where the first exact match wins; with duplicate ids, the later nodes are
// reachable only by index.
znDataNode* znDataArray::GetNode(const znDataArray* array, const char* id) {
    if (!array || !id) return nullptr;
    for (int i = 0; i < array->nodes.count; i++)
        if (StrEquals(array->nodes.data[i]->id, id)) return array->nodes.data[i];
    return nullptr;
}

znDataNode* znDataArray::GetNodeAt(const znDataArray* array, int index) {
    if (!array || index < 0 || index >= array->nodes.count) return nullptr;
    return array->nodes.data[index];
}

const char* znDataArray::GetNodeParam(const znDataArray* array, const char* id, const char* name) {
    return znDataNode::GetParam(GetNode(array, id), name);
}

const char* znDataArray::GetNodeParamAt(const znDataArray* array, int index, const char* name) {
    return znDataNode::GetParam(GetNodeAt(array, index), name);
}

znDataNode* znDataArray::AddNode(znDataArray* array) {
    if (!array) return nullptr;
    znDataNode* node = new znDataNode(nullptr);
    array->nodes.Append(node);
    return node;
}

znDatabase::~znDatabase() {
    arrays.DeleteAll();
    free(file_name);
    free(load_error);
}

// With a null id only an array whose id is null matches; with a given id, arrays without an id
// never match.
znDataArray* znDatabase::GetArray(const znDatabase* database, const char* id) {
    if (!database) return nullptr;
    for (int i = 0; i < database->arrays.count; i++) {
        znDataArray* a = database->arrays.data[i];
        if (id ? StrEquals(a->id, id) : a->id == nullptr) return a;
    }
    return nullptr;
}

// ---- Cache ---------------------------------------------------------------------------------

znDatabase* DataManager::GetDatabase(const char* file_name) {
    // The lock is held through the whole load, so two threads asking for the same new name get one
    // database, not two.
    std::lock_guard<std::recursive_mutex> hold(CacheLock());
    DatabaseCache& cache = Cache();
    // A null name skips the search, so every call with null loads and caches another database.
    if (file_name) {
        for (int i = 0; i < cache.list.count; i++)
            if (StrEquals(cache.list.data[i]->file_name, file_name)) return cache.list.data[i];
    }
    znDatabase* database = new znDatabase();
    cache.loads++;
    // A failed database is cached as well (its arrays empty, load_error set), so later calls
    // return it without reading the file again.
    if (!LoadDatabase(file_name, database)) {
        FreeText(database->file_name);
        database->file_name = StrDup(file_name ? file_name : "");
    }
    cache.list.Append(database);
    return database;
}

bool DataManager::LoadDatabase(const char* file_name, znDatabase* database) {
    if (!database) return false;
    FreeText(database->file_name);
    FreeText(database->load_error);
    database->file_name = StrDup(file_name ? file_name : "");
    int len = StrLen(file_name);
    // The extension is the last four characters: "a.xml" gives ".xml", and "x.XML" matches too; a
    // name such as "xml" fails here.
    if (len < 4) {
        database->load_error = StrDup("name too short for a data file");
        return false;
    }
    const char* ext = file_name + len - 4;
    if (StrEqualsNoCase(ext, ".xml") || StrEqualsNoCase(ext, ".dat"))
        return LoadXmlDatabase(database, file_name);
    if (StrEqualsNoCase(ext, ".csv")) return LoadCsvDatabase(database, file_name);
    return FailLoad(database, ZN_POPUP_WARNING,
                    "Unknown database file type '%s'.\nSupported formats are: .csv .xml", file_name);
}

// ---- XML -----------------------------------------------------------------------------------

namespace {

// An unnamed element holding exactly one pair, named DATA; the loader stores that pair's value as
// the node's DATA parameter.
bool IsData(const znXmlElement* e) {
    return !e->name && e->count == 1 && StrEquals(e->names[0], "DATA");
}

// Ends a failed XML load in one statement: the popup, then the arrays read so far go and the
// reader closes. Answers false.
bool FailXml(int kind, znDatabase* database, XMLReader& reader, const char* format, ...)
    ZN_PRINTF_FORMAT(4, 5);
// Deleting the arrays leaves a failed database empty, as the cache expects. The message is
// formatted here once and passed on to FailLoad as plain text.
bool FailXml(int kind, znDatabase* database, XMLReader& reader, const char* format, ...) {
    char text[kPopupTextSize];
    va_list args;
    va_start(args, format);
    StrFormatV(text, kPopupTextSize, format, args);
    va_end(args);
    FailLoad(database, kind, "%s", text);
    database->arrays.DeleteAll();
    reader.Close();
    return false;
}

}  // namespace

bool DataManager::LoadXmlDatabase(znDatabase* database, const char* file_name) {
    XMLReader reader;
    reader.token = static_cast<char*>(malloc(ZN_XML_TOKEN_SIZE));
    const char* db_name = database->file_name;
    if (!reader.Open(file_name)) {
        // A file that is there but refused is not "not found": the reader's own reason stands.
        if (reader.error) return FailXml(ZN_POPUP_WARNING, database, reader, "%s", reader.error);
        return FailXml(ZN_POPUP_WARNING, database, reader, "XML Array File '%s' not found!\n", db_name);
    }
    const char* name = reader.file_name;

    znXmlElement* e = reader.NextElement();
    if (!e || e->closing || !StrEquals(e->name, "?xml")) {
        return FailXml(ZN_POPUP_WARNING, database, reader,
                       "DataManager: XML database needs to start with '?xml' tag, not '%s'. '%s' is invalid.",
                       OrNull(e ? e->name : nullptr), name);
    }
    e = reader.NextElement();
    if (!e || e->closing || !StrEquals(e->name, "root")) {
        return FailXml(
            ZN_POPUP_WARNING, database, reader,
            "DataManager: XML database needs to be contained within 'root' block (not expecting '%s'). "
            "'%s' is invalid.",
            OrNull(e ? e->name : nullptr), name);
    }

    int array_count = 0;
    int node_count = 0;
    // At this level only <array> elements, a stray </array> and the closing </root> are accepted.
    while (reader.position < reader.length) {
        int32_t before = reader.position;
        e = reader.NextElement();
        if (!e) {
            // A pass that yields no element and does not move the position ends the loop, which
            // falls through to the failure at the end.
            if (reader.position == before) break;  // nothing consumed: never spin
            continue;
        }
        if (e->closing && StrEquals(e->name, "root")) {
            if (reader.NextElement()) {
                return FailXml(ZN_POPUP_WARNING, database, reader,
                               "DataManager: No blocks can exist after </root>. '%s' is invalid.", name);
            }
            ZN_LogEx(ZN_LOG_INFO, "%d Arrays loaded with total %d nodes.\n", array_count, node_count);
            reader.Close();
            return true;
        }
        if (!StrEquals(e->name, "array")) {
            return FailXml(
                ZN_POPUP_WARNING, database, reader,
                "DataManager: root/array/node structure violated. '%s' is not 'array'. '%s' is invalid.",
                OrNull(e->name), name);
        }
        // A stray </array> at the top level is passed over.
        if (e->closing) continue;

        znDataArray* array = new znDataArray();
        database->arrays.Append(array);
        array_count++;
        // The "id" pair becomes the array's id; the other pairs go through SetParam, so a repeated
        // attribute name keeps its last value.
        for (int i = 0; i < e->count; i++) {
            if (StrEquals(e->names[i], "id")) {
                FreeText(array->id);
                array->id = StrDup(e->values[i]);
            } else {
                znDataNode::SetParam(array, e->names[i], e->values[i]);
            }
        }

        // Node level: one element may wait for the next pass.
        const char* last_id = nullptr;
        znXmlElement* pending = nullptr;
        // The node loop ends only at </array>; a nested <array> or any other element fails the
        // whole load.
        for (;;) {
            e = pending ? pending : reader.NextElement();
            pending = nullptr;
            if (!e) {
                return FailXml(ZN_POPUP_WARNING, database, reader,
                               "DataManager: File '%s' ends unexpectedly. Not loaded.", name);
            }
            bool is_array = StrEquals(e->name, "array");
            if (!is_array && !StrEquals(e->name, "node")) {
                return FailXml(ZN_POPUP_WARNING, database, reader,
                               "DataManager: in '%s' is expecting to find two types of elements inside root: "
                               "'array' and "
                               "'node'. '%s' is not one of them.",
                               name, OrNull(e->name));
            }
            if (is_array) {
                if (e->closing) break;
                // Arrays do not nest.
                return FailXml(
                    ZN_POPUP_WARNING, database, reader,
                    "DataManager: error parsing file '%s' after node #%d with id '%s'. Basic root/array/node "
                    "structure violated.",
                    name, node_count, OrNull(last_id));
            }

            bool opening = !e->closing;
            const char* id = nullptr;
            for (int i = 0; i < e->count; i++)
                if (StrEquals(e->names[i], "id")) id = e->values[i];
            // Every pair, "id" included, is also appended to params in attribute order. A node
            // without an id gets a null id and is reachable only by index.
            znDataNode* node = new znDataNode(id);
            array->nodes.Append(node);
            node_count++;
            last_id = node->id;
            for (int i = 0; i < e->count; i++) node->params.Append(znDataParam(e->names[i], e->values[i]));

            znXmlElement* next = reader.NextElement();
            if (!next) {
                return FailXml(ZN_POPUP_WARNING, database, reader,
                               "DataManager: error parsing file '%s' after node #%d with id '%s'.\n", name,
                               node_count, OrNull(node->id));
            }
            // After the DATA value the next element is consumed as the node's end tag without
            // being checked.
            if (IsData(next)) {
                node->params.Append(znDataParam("DATA", next->values[0]));
                reader.NextElement();  // the node's end tag
            } else if (opening) {
                if (!next->closing || !StrEquals(next->name, "node")) {
                    return FailXml(ZN_POPUP_WARNING, database, reader,
                                   "DataManager: error parsing file '%s' after node #%d with id '%s'. Basic "
                                   "root/array/node structure violated.",
                                   name, node_count, OrNull(node->id));
                }
            } else if (!(next->closing && StrEquals(next->name, "node") && next->count == 0)) {
                pending = next;
            }
            // Running out of data while still inside an array fails the load.
            if (reader.position >= reader.length) {
                return FailXml(
                    ZN_POPUP_WARNING, database, reader,
                    "DataManager: XML database needs to end with root block closing. '%s' is invalid.", name);
            }
        }
    }
    // Reached when the data runs out, or a pass stops moving, before </root>.
    return FailXml(ZN_POPUP_WARNING, database, reader,
                   "DataManager: XML database needs to end with root block closing. '%s' is invalid.", name);
}

// ---- CSV -----------------------------------------------------------------------------------

bool CSVReader::Open(const char* file_name) {
    // Closes first, so reopening a reader releases the old handle and header names.
    Close();
    handle = ZNI_EngineOpenFile(file_name, "rb");
    if (!handle) return false;
    size = handle->size > 0 ? handle->size : 0;
    position = 0;
    // The first pass counts the header's fields: "a;b;c\n" gives 2 separators plus the line end,
    // so 3; "a;b" with no line end gives 1 + 1 = 2; an empty file gives 0.
    int start = ZNI_EngineTellFile(handle);

    // A first line cut by the end of the file still counts its last field.
    int fields = 0;
    bool line_ended = false;
    bool any = false;
    while (position < size) {
        unsigned char byte = 0;
        if (ZNI_EngineReadFile(&byte, 1, handle) != 1) break;
        position++;
        any = true;
        if (byte == separator) {
            fields++;
        } else if (byte == line_end) {
            fields++;
            line_ended = true;
            break;
        }
    }
    if (any && !line_ended) fields++;
    count = fields;

    // Back to the start, so ReadField reads the header line again, this time as column names.
    ZNI_EngineSeekFile(handle, start, 0);
    position = 0;
    // At least one slot, so columns is non-null even when count is 0.
    columns = static_cast<char**>(calloc(count > 0 ? count : 1, sizeof(char*)));
    char field[kCsvColumnMax + 1];
    for (int i = 0; i < count; i++) {
        char* got = ReadField(field, kCsvColumnMax);
        columns[i] = StrDup(got ? got : "");
    }
    return true;
}

char* CSVReader::ReadField(char* out, int max) {
    // With count 0 (an empty file) nothing is ever read.
    if (!handle || count == 0 || !out || max <= 0 || position >= size) return nullptr;
    int stored = 0;
    while (position < size) {
        unsigned char byte = 0;
        if (ZNI_EngineReadFile(&byte, 1, handle) != 1) break;  // the file yields less than its size
        position++;
        // '\r' is dropped wherever it stands, so "\r\n" line ends work like "\n".
        if (byte == '\r') continue;
        if (byte == separator || byte == line_end) {
            out[stored] = 0;
            return out;
        }
        // Characters past max are consumed and dropped, so the field still ends at its separator.
        if (stored < max) out[stored++] = static_cast<char>(byte);
    }
    // At the end of the data, or on a short read, position is forced to size so callers' loops
    // stop; a trailing field without a terminator comes back only if it holds characters.
    position = size;
    out[stored] = 0;
    return stored > 0 ? out : nullptr;
}

void CSVReader::Close() {
    if (handle) ZNI_EngineCloseFile(handle);
    handle = nullptr;
    // Frees the header names and resets count, so ReadField answers null afterwards.
    for (int i = 0; i < count; i++) free(columns[i]);
    free(columns);
    columns = nullptr;
    count = 0;
}

bool DataManager::LoadCsvDatabase(znDatabase* database, const char* file_name) {
    CSVReader reader;
    reader.separator = ';';
    reader.line_end = '\n';
    if (!reader.Open(file_name))
        return FailLoad(database, ZN_POPUP_WARNING, "CSV Array File '%s' not found!\n", database->file_name);
    // The single array has no id, so GetArray with a null id finds it.
    znDataArray* array = new znDataArray();
    database->arrays.Append(array);
    int nodes = 0;
    char* field = static_cast<char*>(malloc(kCsvValueMax + 1));
    // Each node takes one field per column in file order, whatever the line ends say.
    while (field && reader.count > 0 && reader.position < reader.size) {
        int32_t before = reader.position;
        znDataNode* node = znDataArray::AddNode(array);
        nodes++;
        for (int i = 0; i < reader.count; i++)
            node->params.Append(znDataParam(reader.columns[i], reader.ReadField(field, kCsvValueMax)));
        // A row that consumed nothing ends the loop, so a stalled read cannot loop forever.
        if (reader.position == before) break;
    }
    free(field);
    reader.Close();
    ZN_LogEx(ZN_LOG_INFO, "%d CSV Arrays loaded with total %d nodes.\n", 1, nodes);
    return true;
}
