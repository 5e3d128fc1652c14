// Pairing a product server with a directory server: both must know one
// communication password before the product server can register. The
// directory keeps it as an option that its administrator saves; the product
// server keeps it in its server database. Also the directory administrator's
// save of a global user, and the passwords of both servers' built-in
// administrators, which a first-start setup needs beside the pairing.
// One thread at a time.
#pragma once

#include <string>

#include "foundation/values/ax_string.h"

class CAXBackendServer;
class CNVUser;

// What a connection says of its last failure (its status text), with the
// system's reason where a socket call failed ("Connection refused"). Call it
// on the thread of the failure, before the next socket call.
std::string ConnectionFailureText(CAXBackendServer& connection);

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

// Turns on the option of both servers that makes every connection agree a
// session cipher: the directory server's at address:port (through an admin
// session of the given administrator) and the product server's in the
// server database of the data folder (created with its defaults when
// missing; no server may run on the folder meanwhile). True, or false with *why.
bool EncipherBothServers(const char* address, int port, const char* adminLogin, const char* adminPassword,
                         const std::string& dataFolder, std::string* why);

// A new communication password drawn from the system's random source (24
// letters and digits); false with *why when the source failed.
bool DrawCommunicationPassword(CAXString& out, std::string* why);

// Adds the user to the directory server at address:port, or replaces the
// user of the same login name, through an admin session of the given
// administrator; the user's password is sent as entered (the directory keeps
// only its hash). True with *recordId (optional) set to the directory's id;
// false with *why otherwise (a password the directory's rules refuse gives
// its text).
bool SaveDirectoryUser(const char* address, int port, const char* adminLogin, const char* adminPassword,
                       const CNVUser& user, int32_t* recordId, std::string* why);

// A new password for a person, drawn from the system's random source: 16
// letters and digits with at least one digit, one capital and one small
// letter, so that usual password rules take it. False with *why when the
// source failed.
bool DrawUserPassword(CAXString& out, std::string* why);

// Logs the administrator on to the directory server at address:port (and
// off again): 1 when the log-on is taken, 0 when the directory refuses it,
// -1 with *why when the server cannot be reached or does not answer.
int CheckDirectoryAdminLogon(const char* address, int port, const char* adminLogin, const char* adminPassword,
                             std::string* why);

// Whether the directory server at address:port has a user of this login
// name, asked through an admin session of the given administrator: 1 yes,
// 0 no, -1 with *why when it cannot be asked.
int FindDirectoryUser(const char* address, int port, const char* adminLogin, const char* adminPassword,
                      const char* login, std::string* why);

// Gives the directory user of this login name a new password through an
// admin session of the given administrator; the rest of the user's record is
// kept. True, or false with *why (no such user, a password the rules refuse).
bool ChangeDirectoryUserPassword(const char* address, int port, const char* adminLogin,
                                 const char* adminPassword, const char* login, const CAXString& password,
                                 std::string* why);

// Whether the product server's local administrator password in the server
// database of the data folder is this one: 1 yes, 0 no, -1 with *why when
// the database cannot be opened or created. No server may run on the folder
// meanwhile.
int CheckLocalAdminPassword(const std::string& dataFolder, const CAXString& password, std::string* why);

// Stores a new local administrator password (as its hash) in the server
// database of the data folder, created with its defaults when missing. No
// server may run on the folder meanwhile. True, or false with *why.
bool StoreLocalAdminPassword(const std::string& dataFolder, const CAXString& password, std::string* why);
