// The server's mail queue as the project caches see it: whether the server
// sends mail at all, the queueing of the notification mail a save produces,
// and the project's entry text that mail templates show for "%FILE%". The
// caches call the link only while they hold no cache lock, except for the
// queueing, which takes the server database's own lock. Implementations are
// safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/values/ax_string.h"

class CAXMailMessage;
class CAXMailMessageList;
class CNorvaneServerDB;

class CCacheMailLink {
public:
    virtual ~CCacheMailLink() = default;
    // The server sends mail (SMTP or MAPI is set up).
    virtual bool IsMailSendingEnabled() = 0;
    // Writes the messages into the queue in one transaction; false (logged)
    // when they could not be written.
    virtual bool SaveMailMessageList(CAXMailMessageList& list) = 0;
    // The project's entry text in the server's list of project databases;
    // empty when the project is not listed.
    virtual CAXString GetProjectEntryText(int32_t databaseId) = 0;
};

// The link every cache uses; none (the default) means mail is never enabled.
// The link must outlive its use.
void SetCacheMailLink(CCacheMailLink* link);
CCacheMailLink* GetCacheMailLink();

// The link over the server database's mail queue and project list. queued
// (when given) runs after messages were queued, to wake the mail sender.
class CServerDbMailLink : public CCacheMailLink {
public:
    explicit CServerDbMailLink(CNorvaneServerDB& db, std::function<void()> queued = nullptr);
    bool IsMailSendingEnabled() override;
    bool SaveMailMessageList(CAXMailMessageList& list) override;
    CAXString GetProjectEntryText(int32_t databaseId) override;

private:
    CNorvaneServerDB& db_;
    std::function<void()> queued_;
};

// Removes every CR and LF: for texts that go into a mail header.
void RemoveLineBreaks(CAXString& text);
