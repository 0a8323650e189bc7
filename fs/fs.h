// File-system module, the one header other modules include: virtual paths and roots, engine
// files and openers, whole-file replacement, search paths, the DataManager and its XML reader,
// the HTTP client, and the file record znCoreState joins (reached here through zn_files).
#pragma once

#include <cstdint>

#include "core/core.h"
#include "fs/fs_data.h"
#include "fs/fs_engine_files.h"
#include "fs/fs_file.h"
#include "fs/fs_http.h"
#include "fs/fs_http_opener.h"
#include "fs/fs_http_response.h"
#include "fs/fs_path.h"
#include "fs/fs_replace.h"
#include "fs/fs_search.h"
#include "zanth.h"

constexpr int ZN_FOLDER_NAME_SIZE = 32;  // developer and title folder names, with the terminator
constexpr int ZN_ROOT_PATH_SIZE = 260;   // a root folder, with the terminator
constexpr int ZN_BASE_PATH_SIZE = 512;   // the per-user data folder and the executable's folder

// ---- Files (under CORE_VARIABLE)
struct znFileState {
    znArray<znFileHandle*> open_files;
    int open_file_count = 0;
    char developer_folder[ZN_FOLDER_NAME_SIZE] = {};
    char title_folder[ZN_FOLDER_NAME_SIZE] = {};
    char user_base_folder[ZN_BASE_PATH_SIZE] = {};  // per-user data folder: '/' separators, no trailing '/'
    char program_folder[ZN_BASE_PATH_SIZE] = {};    // the executable's folder
    char user_root[ZN_ROOT_PATH_SIZE] = {};         // root folders; empty until set up, or when refused
    char resource_root[ZN_ROOT_PATH_SIZE] = {};
    char logs_root[ZN_ROOT_PATH_SIZE] = {};
    char cache_root[ZN_ROOT_PATH_SIZE] = {};
    znArray<char*> search_paths;  // owned texts, index 0 first; under the search-path lock

    // ---- HTTP
    int http_cancel = 0;  // the opener's cancel word: nothing sets it, so only quitting stops a download
};

// The file group of zn_core (defined with it in core/core_state.cpp).
extern znFileState& zn_files;
