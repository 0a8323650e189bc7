// DataManager: XML and ';'-separated CSV data files loaded into small databases and cached by
// exact file name for the rest of the run. A database is a list of arrays; an array has its own
// parameters and a list of nodes; a node has an id and ordered name/value parameters (duplicate
// names kept). A file that fails to load is cached as an empty database and not read again.
// GetDatabase is guarded by one recursive lock; loaded databases are read-only, so lookups need
// no lock. The lock is taken before any file or log lock, never while holding one.
#pragma once

#include <cstdint>

#include "core/core.h"

struct znFileHandle;

struct znDataParam {
    char* name = nullptr;
    char* value = nullptr;

    znDataParam() = default;
    znDataParam(const char* name_text, const char* value_text);
    znDataParam(const znDataParam& other);
    znDataParam& operator=(const znDataParam& other);
    ~znDataParam();

    // Replace with a copy; a null text changes nothing.
    void SetName(const char* text);
    void SetValue(const char* text);
};

struct znDataNode {
    char* id = nullptr;
    znArray<znDataParam> params;

    explicit znDataNode(const char* node_id = nullptr);
    ~znDataNode();
    znDataNode(const znDataNode&) = delete;
    znDataNode& operator=(const znDataNode&) = delete;

    // The first parameter named exactly name; null for a null node or name.
    static const char* GetParam(const znDataNode* node, const char* name);
    // Nothing for a null name. An existing parameter gets a copy of value (a null value changes
    // nothing); otherwise {name, value} is appended.
    static void SetParam(znDataNode* node, const char* name, const char* value);
};

// Begins like a node (id and parameters: the array's own attributes), so SetParam serves both.
struct znDataArray : znDataNode {
    znArray<znDataNode*> nodes;

    znDataArray() = default;
    ~znDataArray();

    // A null id finds nothing.
    static znDataNode* GetNode(const znDataArray* array, const char* id);
    static znDataNode* GetNodeAt(const znDataArray* array, int index);
    static const char* GetNodeParam(const znDataArray* array, const char* id, const char* name);
    static const char* GetNodeParamAt(const znDataArray* array, int index, const char* name);
    static znDataNode* AddNode(znDataArray* array);
};

struct znDatabase {
    char* file_name = nullptr;
    znArray<znDataArray*> arrays;
    char* load_error = nullptr;  // why the file did not load (its popup's text); null when it did

    znDatabase() = default;
    ~znDatabase();
    znDatabase(const znDatabase&) = delete;
    znDatabase& operator=(const znDatabase&) = delete;

    // A null id finds the first array without id (the single array of a CSV file).
    static znDataArray* GetArray(const znDatabase* database, const char* id);
};

namespace DataManager {
// The cached database of this exact name, loaded on first use. Never null.
znDatabase* GetDatabase(const char* file_name);
// By extension, ASCII case ignored: .xml and .dat as XML, .csv as CSV.
bool LoadDatabase(const char* file_name, znDatabase* database);
bool LoadXmlDatabase(znDatabase* database, const char* file_name);
bool LoadCsvDatabase(znDatabase* database, const char* file_name);
}  // namespace DataManager

// CSV reader: the first line holds the column names; fields are separated by separator, lines end
// with line_end, '\r' is skipped, there is no quoting.
struct CSVReader {
    int32_t count = 0;
    char** columns = nullptr;
    znFileHandle* handle = nullptr;
    int32_t separator = ';';
    int32_t line_end = '\n';
    int32_t size = 0;
    int32_t position = 0;

    CSVReader() = default;
    ~CSVReader() { Close(); }
    CSVReader(const CSVReader&) = delete;
    CSVReader& operator=(const CSVReader&) = delete;

    bool Open(const char* file_name);
    // Reads one field into out (max characters and a terminator: out holds max + 1 bytes).
    // Null when nothing is left, and for an empty last field without terminator.
    char* ReadField(char* out, int max);
    void Close();
};

// The first array of every manifest database named by prog.xml, in order (bitmap settings).
extern znArray<znDataArray*> zn_manifest_list;
