// Global users and customers as XML: the export writer CDSXMLOutputFile and
// the import (a validating pass, then a pass that checks or saves each
// record through the cache) with Xerces-C++ SAX. Only the product's own DTD
// resolves; every other entity resolves to nothing. One thread at a time per
// call; the cache is safe for concurrent use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "foundation/values/ax_string.h"

class CDirectoryServerDbCache;
class CNVUser;
class CNVUserList;

inline constexpr const char* kDirectoryDtdName = "NorvaneDirectoryServerData.dtd";

// Starts the XML library once for the process; true when it is usable.
bool StartXmlLibrary();

// Writes the export file over an open stdio file. The users list is read, not
// owned; the caller holds a read lock of the cache while it writes.
class CDSXMLOutputFile {
public:
    // Which persons of the list the export holds (none given: all of them).
    using Selection = std::function<bool(const CNVUser&)>;

    CDSXMLOutputFile(FILE* file, const CNVUserList& users, bool scramblePasswords, Selection selected = {});
    void WriteProlog();
    // The selected users first, then the selected customers, each in list
    // order; the number written.
    int32_t WriteUsers();
    void WriteEnd();
    void WriteUser(const CNVUser& user);

    static const char* PhoneTypeName(int32_t type);
    static const char* EmailTypeName(int32_t type);

private:
    void OpenElement(const char* name);
    void CloseElement(const char* name);
    bool WriteElement(const char* name, const char* content, const char* attribute = nullptr,
                      const char* value = nullptr);
    bool WriteTextElement(const char* name, const CAXString& text, const char* attribute = nullptr,
                          const char* value = nullptr);
    void Line();

    FILE* m_file;
    const CNVUserList& m_users;
    bool m_scramble;
    Selection m_selected;
    int16_t m_depth = 0;
};

// What the admin session answers an import with.
struct CDSXmlImportResult {
    uint8_t status = 0;
    CAXString errors;
};

// Imports the received file at localPath (fileName is the name the admin
// program gave, used in the texts). programFolder holds the DTD. allowed is
// the session's export/import right. progress receives the texts sent every
// ten records. The received file is deleted once the right was checked.
CDSXmlImportResult ImportXMLFile(CDirectoryServerDbCache& cache, const std::string& programFolder,
                                 const char* fileName, const char* localPath, bool validateOnly, bool allowed,
                                 const std::function<void(const char*)>& progress);
