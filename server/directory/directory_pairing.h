// Pairing a product server with a directory server: both must know one
// communication password before the product server can register. The
// directory keeps it as an option that its administrator saves; the product
// server keeps it in its server database. One thread at a time.
#pragma once

#include <string>

#include "foundation/values/ax_string.h"

// Saves the password as the communication password of the directory server
// at address:port, through an admin session of the given administrator.
// True when the directory server took it; false with *why otherwise.
bool SaveDirectoryCommunicationPassword(const char* address, int port, const char* adminLogin,
                                        const char* adminPassword, const CAXString& password,
                                        std::string* why);

// Stores the password in the server database of the data folder, which is
// created with its defaults when missing. No server may run on the folder
// meanwhile. True, or false with *why.
bool StoreCommunicationPassword(const std::string& dataFolder, const CAXString& password, std::string* why);

// A new communication password drawn from the system's random source (24
// letters and digits); false with *why when the source failed.
bool DrawCommunicationPassword(CAXString& out, std::string* why);
