// Notification mail: who is mailed about a change to a defect (the rules of
// the project and of each user, the fixed recipients the project options
// name) and the messages built from the e-mail templates, one per template.
#include "server/cache/notification_mail.h"

#include <atomic>
#include <memory>
#include <set>

#include "model/defect.h"
#include "model/email_template.h"
#include "model/group.h"
#include "model/html_text.h"
#include "model/record_form.h"
#include "model/rule.h"
#include "model/rule_manager.h"
#include "model/user.h"
#include "model/workflow.h"
#include "server/cache/action_on_def_list.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/db/serverdb/mail_queue_records.h"
#include "server/db/serverdb/norvane_server_db.h"
#include "server/runtime/error_log.h"

namespace {

// Shared by every cache in the process and not owned here: nothing in this code deletes the link,
// so whoever sets it must keep it alive. It is atomic because it can be set while caches on other
// threads read it.
std::atomic<CCacheMailLink*> g_mailLink{nullptr};

// Mail recipients the cache adds are of kind 1.
constexpr int16_t kRecipientKind = 1;
// The address type given to a recipient who is mailed at the contact address of a reported-by
// record, in place of the type of the user's own primary address.
constexpr int16_t kInternetAddress = 1;
// "Limit Close email by user type".
constexpr int16_t kCloseMailUsersOnly = 1;
// Any other value of the option matches neither constant, and then finders of both kinds are
// mailed.
constexpr int16_t kCloseMailCustomersOnly = 2;
// Creation methods whose new defects are acknowledged to their finder.
constexpr int16_t kMailCreatedByPardell = 2;
constexpr int16_t kMailCreatedByFennick = 3;
constexpr int16_t kMailCreatedByMailImport = 4;

// Takes the text by value, so the caller's string stays raw and can still go into a plain-text
// subject. Values are escaped one at a time before they are put into a form, because escaping the
// finished body would also turn the template's own markup into visible text.
CAXString Escaped(CAXString text, bool html) {
    if (html) EscapeHtml(text);
    return text;
}

// Every line of the text with ">" in front.
CAXString Quoted(const CAXString& text) {
    // Line ends are made uniform first because the loop below looks only for "\n"; a lone "\r"
    // would otherwise not start a quoted line.
    CAXString normal(text);
    normal.NormalizeLineEnds();
    CAXString quoted(">");
    for (int32_t i = 0; i < normal.GetLength(); ++i) {
        const char c = normal.GetAt(i);
        quoted += c;
        // The mark is added only when more text follows. "a\r\nb" becomes ">a\r\n>b", while
        // "a\r\n" becomes ">a\r\n" with no stray ">" at the end. An empty text still gives a
        // single ">".
        if (c == '\n' && i + 1 < normal.GetLength()) quoted += '>';
    }
    return quoted;
}

}  // namespace

void SetCacheMailLink(CCacheMailLink* link) {
    g_mailLink.store(link);
}

CCacheMailLink* GetCacheMailLink() {
    return g_mailLink.load();
}

// The breaks are dropped, not replaced by a space, so "one\r\ntwo" becomes "onetwo". A break left
// in a subject, name or address would end the mail header there and let the rest of the text count
// as another header.
void RemoveLineBreaks(CAXString& text) {
    text.Replace("\r", "");
    text.Replace("\n", "");
}

// ---------------------------------------------------------------- the server database's link

CServerDbMailLink::CServerDbMailLink(CNorvaneServerDB& db, std::function<void()> queued)
    : db_(db), queued_(std::move(queued)) {}

bool CServerDbMailLink::IsMailSendingEnabled() {
    return db_.IsMailSendingEnabled();
}

bool CServerDbMailLink::SaveMailMessageList(CAXMailMessageList& list) {
    // The callback runs only after the messages are in the queue, so a sender woken by it finds
    // them there.
    if (!db_.SaveMailMessageList(list)) return false;
    if (queued_) queued_();
    return true;
}

CAXString CServerDbMailLink::GetProjectEntryText(int32_t databaseId) {
    CNVDbList* list = db_.GetDbList();
    if (list == nullptr) return CAXString();
    CAXMutexMgr hold(&list->m_mutex);
    // A lock that cannot be had within the wait gives the same empty text as a project that is not
    // listed; the caller cannot tell the two apart.
    if (!hold.GetLock(kDbListMutexWait)) return CAXString();
    const CNVDbListItem* item = list->FindItemForDatabase(databaseId);
    // The name is returned by value while the mutex is still held, because the item belongs to the
    // list and may change or go once the mutex is free.
    return item != nullptr ? item->m_name : CAXString();
}

// ---------------------------------------------------------------- the cache's side

bool CAmbrixDbCache::IsMailEnabled() {
    CCacheMailLink* link = GetCacheMailLink();
    // Both sides must agree: the project option must allow mail and the server must be able to
    // send it. Without a link the answer is false.
    return m_options.m_sendMail != 0 && link != nullptr && link->IsMailSendingEnabled();
}

void CAmbrixDbCache::RefreshProjectEntryText() {
    CCacheMailLink* link = GetCacheMailLink();
    if (link == nullptr) return;
    // The link is asked before the text's mutex is taken, so a slow answer from the server's list
    // does not hold up a thread that is filling a template.
    const CAXString text = link->GetProjectEntryText(m_databaseId);
    std::lock_guard<std::mutex> hold(m_entryTextMutex);
    m_projectEntryText = text;
}

bool CAmbrixDbCache::QueueMail(CAXMailMessageList& messages) {
    // Nothing to send counts as success, even when no link is set.
    if (messages.GetCount() == 0) return true;
    CCacheMailLink* link = GetCacheMailLink();
    return link != nullptr && link->SaveMailMessageList(messages);
}

bool CAmbrixDbCache::FilterPasses(int32_t filterId, const CDefect& defect, int32_t userId) {
    // Filter id 0 means no filter and lets each defect pass, while -1 stands for a filter that is
    // gone and lets none pass. DeleteFilter writes -1 into the rules that named the filter, so
    // such a rule falls silent instead of matching everything.
    if (filterId == 0) return true;
    if (filterId == -1) return false;
    const auto* stored = dynamic_cast<const CFilter*>(m_filters.FindById(filterId));
    if (stored == nullptr || stored->IsDeleted()) return false;
    // The cached filter is shared by every reader: match on a copy.
    std::unique_ptr<CFilter> copy(stored->Clone());
    // The user id goes along because the match may depend on whose view it is: callers pass the
    // rule's owner, the changing user or the recipient.
    return copy && copy->IsMatch(&defect, userId, &m_lookup);
}

void CAmbrixDbCache::LogRecipientWithoutGroup(const CUser& user) {
    {
        // The mutex guards only the set of ids already logged and is free again before the log is
        // written. The insert fails for an id already in the set, so a user is reported once and
        // not again at each save.
        std::lock_guard held(m_skippedRecipientsMutex);
        if (!m_skippedRecipientsLogged.insert(user.GetRecordId()).second) return;
    }
    CAXString name;
    user.FormatName(name, 1);
    LogForDatabase(kLogWarning,
                   std::string("Notification rules send no mail to ") + (name.GetCString() ? name.GetCString() : "") +
                       " (user id " + std::to_string(user.GetRecordId()) +
                       "): the user belongs to no user group, and a group's settings decide which mail its members "
                       "get.",
                   0, user.GetRecordId());
}

// Adds the recipients named by rules, in two passes: first the personal rules of each active user,
// then the project's rules. Each pass finds the rule lists for the actions, checks each rule's
// filter, collects the users the rule names and lets admit decide on each of them. Returns by how
// much the list grew; after an exception the recipients found so far stay in it.
int32_t CAmbrixDbCache::GetRulesBasedNotifications(CEmailNotificationList& recipients,
                                                   const CActionOnDefList& actions, int32_t changingUserId,
                                                   const CDefect& defect) {
    if (!IsMailEnabled()) return 0;
    const int32_t before = recipients.GetCount();
    try {
        // The users one rule names.
        auto namedUsers = [&](const CFilterRule& rule, int32_t filterUser, std::vector<int32_t>& users) {
            auto add = [&users](int32_t id) {
                // 0 and -1 both stand for "no user" in the fields read below; -1 is also what the
                // delete of a user leaves in a defect.
                if (id != 0 && id != -1) users.push_back(id);
            };
            for (int32_t i = 1; i <= rule.m_actions.GetCount(); ++i) {
                const CRuleAction* action = rule.m_actions.GetAction(i);
                if (action == nullptr || action->IsDeleted()) continue;
                switch (action->m_targetKind) {
                    case kTargetEnteredBy: add(defect.m_enteredBy); break;
                    case kTargetFoundBy: {
                        // The action's value picks the records: 1 the first, 2 the last, 3 all of
                        // them. With three records, value 2 takes only the third; with a single
                        // record, 1, 2 and 3 all take that one.
                        const int32_t count = defect.GetReportedByCount();
                        for (int32_t r = 1; r <= count; ++r) {
                            const bool wanted = action->m_value == 3 || (action->m_value == 1 && r == 1) ||
                                                (action->m_value == 2 && r == count);
                            if (wanted) add(defect.GetReportedByAt(r)->m_foundBy);
                        }
                        break;
                    }
                    case kTargetLastOfEvent: add(defect.GetLatestEventUser(action->m_value)); break;
                    case kTargetListedUsers:
                        for (int32_t k = 1; k <= action->m_userIds.GetCount(); ++k)
                            add(action->m_userIds.GetValueAt(k));
                        break;
                    // filterUser is the owner of a personal rule set. For the project's rules it
                    // is the user who made the change, since evaluate is called with that id.
                    case kTargetRuleSetOwner: add(filterUser); break;
                    case kTargetAssignedUsers:
                        for (int32_t k = 1; k <= defect.m_assignees.GetCount(); ++k)
                            add(defect.m_assignees.GetValueAt(k));
                        break;
                    default: break;
                }
            }
        };
        // The last word on one recipient. The user must exist and accept mail, and the template
        // must exist; then come the rule's own limits and at last those of the user's group. A
        // refusal is silent except for a missing group, which is logged.
        auto admit = [&](const CNotifyRule& rule, int32_t userId) {
            const auto* user = dynamic_cast<const CUser*>(m_users.FindById(userId));
            if (user == nullptr || user->IsDeleted() || !user->CanBeSentEmail(false)) return;
            const CItemWithDBRecordId* mailTemplate = m_emailTemplates.FindById(rule.m_emailTemplateId);
            if (mailTemplate == nullptr || mailTemplate->IsDeleted()) return;
            // A user's own change brings mail only when the rule asks for it.
            if (userId == changingUserId && rule.m_notifyOnOwnChanges == 0) return;
            if (rule.m_onlyIfAssigned != 0 && !defect.IsUserAssigned(userId)) return;
            // The group is looked up after the rule's own limits, so the warning about a missing
            // group appears only for a user who would otherwise have gone on to the group's
            // checks.
            const auto* group = dynamic_cast<const CUserGroup*>(m_userGroups.FindById(user->idUsrGroup));
            if (group == nullptr || group->IsDeleted()) {
                LogRecipientWithoutGroup(*user);
                return;
            }
            if (group->OnlyMyAdd != 0 && !defect.HasReportedByUser(userId)) return;
            // Here -1 must mean "no filter", as 0 does. FilterPasses would answer false for -1 and
            // shut out the whole group, so both values are tested before it is called.
            if (group->idDefFilt != 0 && group->idDefFilt != -1 &&
                !FilterPasses(group->idDefFilt, defect, userId))
                return;
            recipients.Add(userId, rule.m_emailTemplateId);
        };
        // Runs one set of rules against all actions. own tells a user's personal rules from the
        // project's, which matters for assignments only.
        auto evaluate = [&](const CNotifyRulesManager& manager, int32_t filterUser, bool own) {
            if (!manager.HasRuleLists()) return;
            bool assignedSeen = false;
            for (int32_t a = 1; a <= actions.GetCount(); ++a) {
                const CActionOnDef action = actions.GetAction(a);
                if (action.m_trigger == kTriggerAssigned) {
                    // An assignment carries the assigned user in m_value. For assignments to users
                    // 5 and 8, the personal rules of user 5 react to the first action only, and
                    // the project's rules run once, at the first, so their recipients are not
                    // gathered again for each assignee.
                    if (own ? action.m_value != filterUser : assignedSeen) continue;
                    assignedSeen = true;
                }
                // Only state changes have rule lists per value, the value being the action's. For
                // each other trigger the list is looked up under 0, whatever the action carries.
                const int32_t value = action.m_trigger == kTriggerStateChange ? action.m_value : 0;
                const CFilterRuleList* list = manager.FindRuleList(action.m_trigger, value);
                for (int32_t r = 1; list != nullptr && r <= list->GetCount(); ++r) {
                    const auto* rule = dynamic_cast<const CNotifyRule*>(list->GetRule(r));
                    if (rule == nullptr || rule->IsDeleted() || rule->m_disabled != 0) continue;
                    // The rule's filter is matched for the rule's owner, not for the recipient;
                    // the recipient's view comes in later through the group filter in admit.
                    if (!FilterPasses(rule->m_filterId, defect, filterUser)) continue;
                    std::vector<int32_t> users;
                    namedUsers(*rule, filterUser, users);
                    for (int32_t user : users) admit(*rule, user);
                }
            }
        };
        for (int32_t i = 1; i <= m_users.GetCount(); ++i) {
            CUser* user = m_users.GetUser(i);
            // Inactive users' personal rules are skipped, although such a rule could also name
            // other users.
            if (user == nullptr || user->IsDeleted() || user->Active == 0) continue;
            evaluate(user->GetNotifyRules(), user->m_recordId, true);
        }
        evaluate(m_notifyRules, changingUserId, false);
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::GetRulesBasedNotifications");
    }
    return recipients.GetCount() - before;
}

// Adds the recipients that follow from the project options and from the defect itself, without any
// rule. previous is the defect before the save, or null for a new one. The third argument of Add,
// where given, is the position of a reported-by record, which BuildNotificationMailMessage later
// uses to choose the address.
void CAmbrixDbCache::GetNonRulesBasedNotifications(CEmailNotificationList& recipients, const CDefect& defect,
                                                   const CDefect* previous) {
    try {
        auto findUser = [this](int32_t id) { return dynamic_cast<const CUser*>(m_users.FindById(id)); };
        // 1. Finders of a defect that closes. Each entry carries the position
        // of the finder's own reported-by record, whose contact address may
        // stand in for the user's.
        const CStateDefinition* state = m_workflow.FindState(defect.m_stateId);
        // Only the step into a closed state counts. Saving a defect that stays in the same closed
        // state sends nothing, while a move from one closed state to another does count. A new
        // defect stored as closed counts too, and the option tested next can rule that case out.
        const bool closes = state != nullptr && state->m_Attrib == kStateClosed &&
                            (previous == nullptr || previous->m_stateId != defect.m_stateId);

        if (m_options.m_sendClosedMail != 0 && closes &&
            (previous != nullptr || m_options.m_noClosedMailWhenAddedClosed == 0)) {
            std::set<int32_t> seen;
            for (int32_t r = 1; r <= defect.GetReportedByCount(); ++r) {
                const CReportedByRecord* record = defect.GetReportedByAt(r);
                // The set keeps a finder with several records to one mail, sent for the first of
                // them: with finders 4, 9, 4 only positions 1 and 2 are used.
                if (record == nullptr || record->IsDeleted() || !seen.insert(record->m_foundBy).second)
                    continue;
                const CUser* user = findUser(record->m_foundBy);
                if (user == nullptr || user->IsDeleted() || !user->CanBeSentEmail(false)) continue;
                const int16_t limit = m_options.m_closedMailSubmitterKind;
                if ((limit == kCloseMailUsersOnly && user->IsCustomer != 0) ||
                    (limit == kCloseMailCustomersOnly && user->IsCustomer == 0))
                    continue;
                recipients.Add(user->m_recordId, m_options.m_closedTemplateId, r);
            }
        }
        // 2. The defect's notification list, at the users' own addresses.
        for (int32_t i = 1; i <= defect.m_notifyList.GetCount(); ++i) {
            const CUser* user = findUser(defect.m_notifyList.GetValueAt(i));
            if (user != nullptr && !user->IsDeleted() && user->CanBeSentEmail(false))
                recipients.Add(user->m_recordId, m_options.m_notificationTemplateId);
        }
        // 3. The acknowledgement of a defect that came in from outside.
        if (previous == nullptr && defect.GetReportedByCount() > 0) {
            // Stays 0 unless the defect came in by one of the three ways below and its
            // acknowledgement is switched on; 0 then means that no acknowledgement is sent.
            int32_t templateId = 0;
            switch (defect.m_addLocation) {
                case kMailCreatedByMailImport:
                    if (m_options.m_mailImportAck != 0) templateId = m_options.m_mailImportAckTemplateId;
                    break;
                case kMailCreatedByPardell:
                    if (m_options.m_pardellAck != 0) templateId = m_options.m_pardellAckTemplateId;
                    break;
                case kMailCreatedByFennick:
                    if (m_options.m_reporterAck != 0) templateId = m_options.m_reporterAckTemplateId;
                    break;
                default: break;
            }
            // Record 1 exists because the count was tested above. Its position goes into the
            // entry, so the answer goes to the contact address the report came with when the
            // record holds one.
            const CUser* finder = findUser(defect.GetReportedByAt(1)->m_foundBy);
            if (templateId != 0 && finder != nullptr && !finder->IsDeleted())
                recipients.Add(finder->m_recordId, templateId, 1);
        }
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::GetNonRulesBasedNotifications");
    }
}

// Makes at most one message per template named in the recipient list and returns how many were
// added. A template that is gone, or whose recipients all lack an address, yields no message and
// is not counted.
int32_t CAmbrixDbCache::BuildMailMessages(CEmailNotificationList& recipients, CAXMailMessageList& out,
                                          const CDefect* defect, int32_t changingUserId,
                                          const CAXString& changeText) {
    CAdvDynamicArray templates;
    recipients.GetTemplateIds(templates);
    int32_t built = 0;
    for (int32_t i = 1; i <= templates.GetCount(); ++i) {
        std::unique_ptr<CAXMailMessage> message = BuildNotificationMailMessage(
            recipients, templates.GetValueAt(i), changingUserId, defect, changeText);
        // The list owns the message once Add succeeds, so the pointer is released only then; after
        // a failed Add it is still freed here.
        if (message && out.Add(message.get())) {
            message.release();
            ++built;
        }
    }
    return built;
}

// Fills the tokens that depend on the defect and the project. The values of the project tokens are
// escaped for an HTML body, while the template text goes in as it stands.
void CAmbrixDbCache::FillTemplateForDefect(CRecordForm& form, const CDefect* defect,
                                           const CAXString& templateText, bool html) {
    form.ExpandTemplate(defect, templateText.GetCString(), templateText.GetLength(), &m_lookup, html);
    CAXString entry;
    {
        // The entry text has its own mutex because RefreshProjectEntryText replaces it without the
        // cache lock. It is copied out, so the mutex is not held during the replacing.
        std::lock_guard<std::mutex> hold(m_entryTextMutex);
        entry = m_projectEntryText;
    }
    form.ReplaceAll("%PRNM%", Escaped(m_options.m_projectName, html));
    form.ReplaceAll("%FILE%", Escaped(entry, html));
    m_lookup.ReplaceFormLabelTokens(form, html);
}

std::unique_ptr<CAXMailMessage>
CAmbrixDbCache::BuildNotificationMailMessage(CEmailNotificationList& recipients, int32_t templateId,
                                             int32_t changingUserId, const CDefect* defect,
                                             const CAXString& changeText) {
    // Builds one message for one template, or null when the template is gone or nobody can be
    // reached. Subject and body go through the same tokens in separate forms; then the sender is
    // chosen and the recipients of this template are added.
    const auto* mailTemplate = dynamic_cast<const CEmailTemplate*>(m_emailTemplates.FindById(templateId));
    if (mailTemplate == nullptr || mailTemplate->IsDeleted()) return nullptr;
    bool any = false;
    // Checked before the forms are filled, which is the costly part, so a template nobody is
    // waiting for costs only this loop.
    for (int32_t i = 1; i <= recipients.GetCount() && !any; ++i)
        any = recipients.GetEntry(i)->m_template == templateId;
    if (!any) return nullptr;
    const bool html = mailTemplate->m_htmlFormat != 0;

    // 1. Subject and body, each in a form of its own. The subject is a mail
    // header: plain text, never HTML.
    CAXString subjectText(mailTemplate->m_subject);
    subjectText.NormalizeLineEnds();
    CAXString bodyText(mailTemplate->m_body);
    bodyText.NormalizeLineEnds();
    CRecordForm subject;
    CRecordForm body;
    FillTemplateForDefect(subject, defect, subjectText, false);
    FillTemplateForDefect(body, defect, bodyText, html);

    // 2. The change text.
    CAXString change(changeText);
    if (html) {
        EscapeHtml(change);
        change.NormalizeLineEnds();
        // A plain line end is not shown as one in HTML, so each gets a "<br>" in front. This comes
        // after the escaping; the other way round the "<br>" itself would be escaped and shown as
        // text.
        change.Replace("\r\n", "<br>\r\n");
    }
    body.ReplaceAll("%CHNG%", change);

    // 3. The defect's reference and the mail it came in with.
    if (defect != nullptr) {
        subject.ReplaceAll("%SEQN%", defect->m_reference);
        body.ReplaceAll("%SEQN%", Escaped(defect->m_reference, html));
        if (const CReportedByRecord* first = defect->GetReportedByAt(1))
            body.ReplaceAll("%MAIL%", Escaped(Quoted(first->m_description), html));
    } else {
        subject.ReplaceAll("%SEQN%", "");
        // Without a defect the reference token becomes empty text instead of showing up in the
        // mail.
        body.ReplaceAll("%SEQN%", "");
    }

    // 4. The user who made the change.
    const auto* changer = dynamic_cast<const CUser*>(m_users.FindById(changingUserId));
    // These stand in the text when the id names no known user. They never reach the sender fields,
    // which are filled from fresh strings below.
    CAXString changerName("Unknown");
    CAXString changerAddress("Unknown");
    if (changer != nullptr) {
        changer->GetFullName(changerName);
        changer->GetPrimaryEmailAddress(changerAddress);
    }
    if (changingUserId != 0 && changingUserId != -1) {
        subject.ReplaceAll("%CUSR%", changerName);
        subject.ReplaceAll("%CUEM%", changerAddress);
        body.ReplaceAll("%CUSR%", Escaped(changerName, html));
        body.ReplaceAll("%CUEM%", Escaped(changerAddress, html));
    }

    // 5. The message and its sender.
    auto message = std::make_unique<CAXMailMessage>();
    message->m_subject = subject.GetText();
    RemoveLineBreaks(message->m_subject);
    message->m_body = body.GetText();
    // The template's setting is turned round: a template that allows multiple recipients sets this
    // flag to 0, any other to 1.
    message->m_onePerRecipient = mailTemplate->m_multipleRecipients != 0 ? 0 : 1;
    message->m_html = html ? 1 : 0;
    message->m_senderName = m_options.m_notificationName;
    message->m_senderAddress = m_options.m_notificationAddress;
    if (changer != nullptr) {
        // The return address rule: 1 the changing user answers when known by
        // name or address, 2 only when the user has an address.
        CAXString name;
        CAXString address;
        changer->GetFullName(name);
        changer->GetPrimaryEmailAddress(address);
        const int16_t rule = m_options.m_returnAddressRule;
        // Name and address are replaced one by one. Under rule 1 a user with a name but no address
        // sends under that name from the project's address; under rule 2 the same user changes
        // nothing. Any other rule keeps the project's sender.
        if ((rule == 1 && (!name.IsEmpty() || !address.IsEmpty())) || (rule == 2 && !address.IsEmpty())) {
            if (!name.IsEmpty()) message->m_senderName = name;
            if (!address.IsEmpty()) message->m_senderAddress = address;
        }
    }
    // Done after the choice above, so it covers the project's sender as well as the user's.
    RemoveLineBreaks(message->m_senderName);
    RemoveLineBreaks(message->m_senderAddress);

    // 6. Recipients, at the address of their reported-by record where the
    // entry names one and the record holds an address of its own.
    for (int32_t i = 1; i <= recipients.GetCount(); ++i) {
        const CEmailNotification* entry = recipients.GetEntry(i);
        if (entry->m_template != templateId) continue;
        const auto* user = dynamic_cast<const CUser*>(m_users.FindById(entry->m_recipient));
        if (user == nullptr) continue;
        CAXString name;
        user->GetFullName(name);
        CAXString address;
        int16_t addressType = static_cast<int16_t>(user->GetPrimaryEmailType());
        // A value of 0 means the entry names no record, as for recipients from rules and from the
        // notify list; these get the user's primary address.
        const CReportedByRecord* record =
            entry->m_value != 0 && defect != nullptr ? defect->GetReportedByAt(entry->m_value) : nullptr;
        if (record != nullptr && !record->m_contact.IsEmpty()) {
            address = record->m_contact;
            addressType = kInternetAddress;
        } else {
            user->GetPrimaryEmailAddress(address);
        }
        RemoveLineBreaks(name);
        RemoveLineBreaks(address);
        // Tested after the line breaks are removed, so an address made of nothing else counts as
        // empty too.
        if (address.IsEmpty()) continue;
        message->AddRecipient(name.GetCString(), address.GetCString(), addressType, kRecipientKind);
    }
    // A message without recipients is not worth queueing; null keeps it out of the list and out of
    // the count.
    if (message->GetRecipientCount() == 0) return nullptr;
    return message;
}

// Sends one message written by a user to a list of users. Returns 0 when all got it, 30 when mail
// is off, 31 when some were left out and 255 when it failed. The message is built under the read
// lock and queued after the lock is free.
int32_t CAmbrixDbCache::SendEmailMessageToUserList(const CAdvDynamicArray* userIds, int32_t senderId,
                                                   const CAXString& subject, const CAXString& body) {
    constexpr int32_t kMailDisabled = 30;
    constexpr int32_t kSomeSkipped = 31;
    constexpr int32_t kFailed = 255;
    if (!IsMailEnabled()) return kMailDisabled;
    if (userIds == nullptr) {
        LogForDatabase(kLogError, "Unable to send mail message because the send to list was NULL.", 0, -1);
        return kFailed;
    }
    try {
        CAXMailMessageList messages;
        int32_t skipped = 0;
        {
            // The lock lives only in this block. QueueMail runs after it, because queueing takes
            // the server database's own lock and should not keep cache writers waiting.
            CNVDbCacheLock lock(this);
            if (!lock.ObtainReadLock()) return kFailed;
            auto message = std::make_unique<CAXMailMessage>();
            for (int32_t i = 1; i <= userIds->GetCount(); ++i) {
                const auto* user = dynamic_cast<const CUser*>(m_users.FindById(userIds->GetValueAt(i)));
                if (user == nullptr || user->IsDeleted() || !user->CanBeSentEmail(false)) {
                    ++skipped;
                    continue;
                }
                CAXString name;
                CAXString address;
                user->GetFullName(name);
                user->GetPrimaryEmailAddress(address);
                RemoveLineBreaks(name);
                RemoveLineBreaks(address);
                message->AddRecipient(name.GetCString(), address.GetCString(),
                                      static_cast<int16_t>(user->GetPrimaryEmailType()), kRecipientKind);
            }
            // When the list had users but none can be mailed, the answer is 31; an empty list
            // gives 255.
            if (message->GetRecipientCount() == 0) return skipped > 0 ? kSomeSkipped : kFailed;
            const auto* sender = dynamic_cast<const CUser*>(m_users.FindById(senderId));
            if (sender == nullptr) {
                LogForDatabase(
                    kLogError,
                    "Unable to send mail message because the sender's user record could not be found.", 0,
                    -1);
                return kFailed;
            }
            sender->GetFullName(message->m_senderName);
            sender->GetPrimaryEmailAddress(message->m_senderAddress);
            RemoveLineBreaks(message->m_senderName);
            RemoveLineBreaks(message->m_senderAddress);
            message->m_subject = subject;
            RemoveLineBreaks(message->m_subject);
            message->m_body = body;
            // One message serves all recipients, unlike template mail, where the template decides.
            message->m_onePerRecipient = 0;
            messages.Add(message.release());
        }
        if (!QueueMail(messages)) return kFailed;
        return skipped > 0 ? kSomeSkipped : 0;
    } catch (...) {
        LogUnexpectedError(kLogError, "CAmbrixDbCache::SendEmailMessageToUserList");
        return kFailed;
    }
}

bool CAmbrixDbCache::FindEmailTemplateIDByName(const CAXString& name, int32_t& templateId) {
    // Set before any test, so the caller gets -1 whenever the result is false. The first template
    // that fits wins; deleted ones are passed over.
    templateId = -1;
    if (name.IsEmpty()) return false;
    for (int32_t i = 1; i <= m_emailTemplates.GetCount(); ++i) {
        const CEmailTemplateBase* mailTemplate = m_emailTemplates.GetTemplate(i);
        if (mailTemplate == nullptr || mailTemplate->IsDeleted() || mailTemplate->m_name.Compare(name) != 0)
            continue;
        templateId = mailTemplate->m_recordId;
        return true;
    }
    return false;
}
