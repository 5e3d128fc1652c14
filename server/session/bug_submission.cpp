#include "server/session/bug_submission.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "foundation/values/ax_dropdown.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_message_fields.h"
#include "model/attachment.h"
#include "model/defect.h"
#include "model/field_definition.h"
#include "model/lookup.h"
#include "model/record_kinds.h"
#include "model/record_value_check.h"
#include "model/reported_by.h"
#include "model/test_config.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/runtime/registry_settings.h"
#include "server/services/mail/import_saves.h"
#include "server/session/attachment_handlers.h"
#include "server/session/handler_frame.h"
#include "server/session/record_page_data.h"
#include "server/session/record_save_checks.h"
#include "server/session/server_context.h"
#include "server/session/user_session.h"

namespace hf = handler_frame;

namespace {

constexpr const char* kBusyText = "Unable to handle a pardell request because the server was busy.";
constexpr const char* kNoDescription = "---No summary or description provided---";
// Creation method of defects from the web bug-submission page.
constexpr int16_t kCreatedByWebSubmission = 2;
// The reference field, which takes the submission sequence number.
constexpr int32_t kReferenceField = 25;
constexpr int32_t kSummaryMax = 255;
constexpr int32_t kSummaryFromDescription = 125;
constexpr int32_t kDetailLineMax = 300;

// The page's value lists in wire order: type, priority, product, component,
// severity, reproduced, test configuration.
constexpr int32_t kPageFields[CAXRequestReportBugScreenResp::kValueLists] = {4, 5, 3, 24, 33, 11, 13};
constexpr int32_t kDispositionField = 43;
constexpr int32_t kVersionFoundField = 12;
// The page's texts.
constexpr int32_t kSummaryField = 2;
constexpr int32_t kDescriptionField = 54;
constexpr int32_t kStepsField = 58;
constexpr int32_t kConfigurationTextField = 64;

// The defect fields the submission page offers: the summary, the
// description, the steps to reproduce and the configuration text, the value
// lists its data (49) carries, and the defect's own custom fields.
bool IsPageField(CAXLookup& lookup, int32_t field) {
    if (field >= kFirstCustomFieldId) {
        const CAXFieldDefinitionList* definitions = lookup.m_fieldDefinitions.list;
        const CAXFieldDefinition* definition =
            definitions != nullptr ? definitions->Find(kRecordKindDefect, 0, static_cast<int16_t>(field))
                                   : nullptr;
        return definition != nullptr && !definition->IsDeleted();
    }
    for (int32_t offered : kPageFields)
        if (offered == field) return true;
    return field == kDispositionField || field == kVersionFoundField || field == kSummaryField ||
           field == kDescriptionField || field == kStepsField || field == kConfigurationTextField;
}

// The session serves the project the request names: the session takes its
// id and the server's cache of it (a session built without a server keeps
// the cache it has when that is the project's). None when the project is
// not open. `held` keeps the cache open for the request: a removal of the
// project waits for it.
CAmbrixDbCache* ServeProject(CAXUserSession& session, int32_t databaseId, std::shared_ptr<CAmbrixDbCache>& held) {
    session.SetDatabaseId(databaseId);
    if (CAXServerContext* context = session.GetServerContext()) {
        held = context->GetProjectCache(databaseId);
        session.SetDbCache(held.get());
        return held.get();
    }
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    return cache != nullptr && cache->GetDatabaseId() == databaseId ? cache : nullptr;
}

// The reporter's details by code; the last of a code counts.
using Details = std::map<int32_t, std::string>;

Details ReadDetails(const CAXDropdownData& posted) {
    Details details;
    for (int32_t i = 1; i <= posted.GetCount(); ++i) {
        int32_t code = 0;
        CAXString text;
        if (!AXGetTaggedValue(posted, i, code, text)) continue;
        details[code] = text.GetCString() != nullptr ? text.GetCString() : "";
    }
    return details;
}

std::string Detail(const Details& details, const char (&code)[5]) {
    const auto found = details.find(AXFourCC(code));
    return found != details.end() ? found->second : std::string();
}

std::string OperatingSystem(const Details& details) {
    const std::string type = Detail(details, "OSTP");
    return type.empty() ? Detail(details, "OTYP") : type;
}

// The found-by record's configuration text: the posted one under its label,
// then one line per detail given, CR LF line ends.
std::string ConfigurationText(CAXLookup& lookup, const CAXString& posted, const Details& details) {
    std::string text;
    auto line = [&](const char* format, const std::string& value) {
        if (value.empty()) return;
        CAXString formatted;
        formatted.Format(kDetailLineMax, format, value.c_str());
        text += formatted.GetCString();
        text += "\r";
    };
    if (!posted.IsEmpty()) {
        CAXString first;
        first.Format(kDetailLineMax + 16, "%%HWSW_L%%: %s", posted.GetCString());
        lookup.ReplaceTerms(first);
        text += first.GetCString();
        text += "\r";
    }
    line("Computer Model: %s", Detail(details, "MODL"));
    line("Computer Brand: %s", Detail(details, "BRND"));
    line("Operating System: %s", OperatingSystem(details));
    line("OS Version: %s", Detail(details, "OSVR"));
    line("CPU Type: %s", Detail(details, "CPUT"));
    line("CPU Speed: %s", Detail(details, "CPUS"));
    line("RAM: %s", Detail(details, "RAMS"));
    line("ROM: %s", Detail(details, "ROMS"));
    line("Video Controller: %s", Detail(details, "VIDC"));
    line("Hard Disk Type: %s", Detail(details, "HDTP"));
    line("Hard Disk Size: %s", Detail(details, "HDSZ"));
    line("CD-ROM: %s", Detail(details, "CDMD"));
    line("Modem: %s", Detail(details, "MDMD"));
    line("Printer: %s", Detail(details, "PRMD"));
    line("Scanner: %s", Detail(details, "SCMD"));
    if (!Detail(details, "MMON").empty()) text += "Has Multiple Monitors\r";
    text += Detail(details, "ADHW");
    std::string crlf;
    for (char c : text) {
        crlf += c;
        if (c == '\r') crlf += '\n';
    }
    return crlf;
}

// A summary made of the description: its first line, or its first 125
// characters, marked "..." when shorter than the description.
std::string SummaryOf(const std::string& description) {
    if (description.empty()) return kNoDescription;
    const size_t cr = description.find('\r');
    std::string summary;
    if (cr == std::string::npos)
        summary = description.substr(0, kSummaryFromDescription);
    else
        summary = cr == 0 ? description : description.substr(0, cr);
    if (summary.size() < description.size()) summary += "...";
    if (summary.size() > static_cast<size_t>(kSummaryMax)) summary.resize(kSummaryMax);
    return summary;
}

// A new customer from the reporter's details.
void FillCustomer(CUser& customer, const Details& details) {
    const std::string first = Detail(details, "FNAM");
    const std::string last = Detail(details, "LNAM");
    const std::string email = Detail(details, "EMAL");
    customer.IsCustomer = 1;
    customer.FirstName = first.empty() && last.empty() ? email.c_str() : first.c_str();
    customer.LastName = last.c_str();
    customer.SetPhoneNumber(0, CAXString(Detail(details, "PHON").c_str()));
    customer.SetPhoneType(0, 1);
    customer.SetPrimaryEmailAddress(CAXString(email.c_str()));
    customer.SetPrimaryEmailType(1);
    customer.Company = Detail(details, "CMPY").c_str();
    CSystem* config = customer.GetTestConfig();
    if (config == nullptr) return;
    config->m_model = Detail(details, "MODL").c_str();
    config->m_os = OperatingSystem(details).c_str();
    config->m_brand = Detail(details, "BRND").c_str();
    config->m_osVersion = Detail(details, "OSVR").c_str();
    config->m_cpuType = Detail(details, "CPUT").c_str();
    config->m_cpuSpeed = Detail(details, "CPUS").c_str();
    config->m_ram = Detail(details, "RAMS").c_str();
    config->m_rom = Detail(details, "ROMS").c_str();
    config->m_videoController = Detail(details, "VIDC").c_str();
    config->m_hardDiskType = Detail(details, "HDTP").c_str();
    config->m_hardDiskSize = Detail(details, "HDSZ").c_str();
    auto peripheral = [&](CSystemPeripheral& device, const char(&code)[5]) {
        device.m_text = Detail(details, code).c_str();
        device.m_present = device.m_text.IsEmpty() ? 0 : 1;
    };
    peripheral(config->m_cdRom, "CDMD");
    peripheral(config->m_modem, "MDMD");
    peripheral(config->m_printer, "PRMD");
    peripheral(config->m_scanner, "SCMD");
    config->m_otherHardwareSoftware = Detail(details, "ADHW").c_str();
    config->m_multipleMonitors = Detail(details, "MMON").empty() ? 0 : 1;
}

// The labels the model's required-field text lists, one per line after the
// heading; the heading alone when nothing is missing.
std::string RequiredFieldsText(const CAXString& modelText, bool descriptionMissing) {
    std::string text = "The following field(s) are required:";
    if (descriptionMissing) text += " <BR> Description or Summary";
    const std::string all = modelText.GetCString() != nullptr ? modelText.GetCString() : "";
    size_t start = all.find('\n');
    if (start == std::string::npos && !all.empty() && all.rfind("The following", 0) != 0) {
        // A text of its own (custom values that are no numbers).
        return text + " <BR> " + all;
    }
    while (start != std::string::npos) {
        const size_t end = all.find('\n', start + 1);
        text +=
            " <BR> " + all.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end;
    }
    return text;
}

}  // namespace

// ------------------------------------------------------------------ 49

std::unique_ptr<CAXRequestResponse> HandleReportBugScreenRequest(CAXUserSession& session,
                                                                 CAXRequest& request) {
    // Outlives the frame, which may still let the session's read lock go.
    std::shared_ptr<CAmbrixDbCache> held;
    return hf::Run<CAXRequestReportBugScreenResp>(
        "HandleReportBugScreenRequest", kBusyText, session, request, [&](CAXRequestReportBugScreenResp& out) {
            const auto& in = static_cast<const CAXRequestReportBugScreen&>(request);
            CAmbrixDbCache* cache = ServeProject(session, in.m_value, held);
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            session.GetLookup().CreateStateList();
            hf::ScopedRead read(cache);
            CAXLookup& lookup = hf::LookupOf(session, cache);
            const CAXDbOptions& options = cache->GetOptions();
            // A project that takes no submissions shows the public nothing of itself.
            if (options.m_pardellEnabled == 0) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                out.SetMessageText("Pardell not enabled.");
                return;
            }
            out.m_pageName = options.m_pardellPageName;
            CDefect blank;
            blank.AddReportedBy(new CReportedByRecord(), true);
            for (int i = 0; i < CAXRequestReportBugScreenResp::kValueLists; ++i) {
                hf::Own(out.m_valueLists[i], new CAXDropdownData());
                lookup.FillRelatedFieldValues(*out.m_valueLists[i].object, kPageFields[i], &blank, false, 1);
            }
            hf::Own(out.m_dispositions, new CAXDropdownData());
            lookup.FillRelatedFieldValues(*out.m_dispositions.object, kDispositionField, &blank, false, 1);
            hf::Own(out.m_versions, new CAXDropdownData());
            lookup.FillRelatedFieldValues(*out.m_versions.object, kVersionFoundField, &blank, false, 1);
            out.m_versionFormat = options.m_versionFieldFormat;
            hf::Own(out.m_relations, new CAXDropdownData());
            out.m_relations.object->InsertAt(-1, 0, options.m_relationsForceAdd != 0 ? "1" : "0");
            // The page scripts its field relationships from their texts; the
            // fields the option names stay unscripted.
            BuildDependentFieldData(*out.m_relations.object, lookup, true, 1, nullptr,
                                    &options.GetPardellNoScriptFields());
            auto* definitions = new CAXFieldDefinitionList();
            hf::Own(out.m_fieldDefinitions, definitions);
            cache->GetFieldDefinitions().CopyForRecordKind(*definitions, kRecordKindDefect);
            lookup.BuildTermList(&out.m_displayNames);
            out.m_useDefaults = options.m_pardellDefaults;
            hf::WriteBorrowedNow(session, out);
        });
}

// ------------------------------------------------------------------ 48

std::unique_ptr<CAXRequestResponse> HandleReportBugRequest(CAXUserSession& session, CAXRequest& request) {
    auto& in = static_cast<CAXRequestReportBug&>(request);
    std::shared_ptr<CAmbrixDbCache> held;
    auto response = hf::Run<CAXRequestResponse>(
        "HandleReportBugRequest", kBusyText, session, request, [&](CAXRequestResponse& out) {
            CAmbrixDbCache* cache = ServeProject(session, in.m_value, held);
            if (cache == nullptr) {
                out.SetStatus(CAXUserSession::kStatusDatabaseError);
                return;
            }
            CDefect defect;
            auto* report = new CReportedByRecord();
            defect.AddReportedBy(report, true);
            report->m_sequence = 1;
            defect.m_addLocation = kCreatedByWebSubmission;
            bool required = false;
            bool sequence = false;
            const Details details = ReadDetails(in.m_details);
            {
                session.GetLookup().CreateStateList();
                hf::ScopedRead read(cache);
                CAXLookup& lookup = hf::LookupOf(session, cache);
                if (cache->GetOptions().m_pardellEnabled == 0) {
                    out.SetStatus(CAXUserSession::kStatusInsufficientRights);
                    return;
                }
                // Nobody logs on here: a file goes into the archive only up to the project's size.
                const int64_t maxBytes = static_cast<int64_t>(cache->GetOptions().m_pardellMaxAttachmentKB) * 1024;
                if (in.GetAnnouncedSize() != 0 && static_cast<int64_t>(in.GetAnnouncedSize()) > maxBytes) {
                    out.SetStatus(CAXUserSession::kStatusInvalidData);
                    out.SetMessageText(
                        (maxBytes <= 0 ? std::string("This project accepts no attached files with a report.")
                                       : "The attached file is larger than the " +
                                             std::to_string(cache->GetOptions().m_pardellMaxAttachmentKB) +
                                             " KB this project accepts with a report.")
                            .c_str());
                    return;
                }
                required = cache->GetOptions().m_pardellRequiredFields != 0;
                sequence = cache->GetOptions().m_pardellSequence != 0;
                defect.ApplyNewDefectDefaults(&lookup, 0, false, &cache->GetWorkflow());
                // Only the fields the page offers are taken (who entered and
                // found the defect, and when, are the server's); a list value
                // that names no item of its list is refused, not stored as none.
                for (int32_t i = 1; i <= in.m_fieldValues.GetCount(); ++i) {
                    int32_t field = 0;
                    CAXString text;
                    if (!AXGetTaggedValue(in.m_fieldValues, i, field, text) || !IsPageField(lookup, field))
                        continue;
                    const std::string refused = PostedValueRefusal(lookup, field, text);
                    if (!refused.empty()) {
                        out.SetStatus(hf::kStatusInvalid);
                        out.SetMessageText(refused.c_str());
                        return;
                    }
                    std::string unread;
                    if (defect.SetFieldFromTextByNumber(field, text, 1, &lookup, false, &unread) == 4) {
                        // A date or check box the report's text names none of is refused, naming it.
                        out.SetStatus(hf::kStatusInvalid);
                        out.SetMessageText(unread.c_str());
                        return;
                    }
                }
                report->m_otherHwSw = ConfigurationText(lookup, report->m_otherHwSw, details).c_str();
            }
            // Nobody logs on to send a report: its description is held to
            // what a bug report needs (the server keeps every description
            // of its projects in memory).
            const size_t longest = session.GetServerContext() != nullptr
                                       ? ReadBugDescriptionBytes(session.GetServerContext()->Registry())
                                       : kDefaultBugDescriptionKB * 1024;
            if (static_cast<size_t>(std::max(report->m_description.GetLength(), 0)) > longest) {
                out.SetStatus(CAXUserSession::kStatusInvalidData);
                out.SetMessageText(("The description is longer than the " + std::to_string(longest / 1024) +
                                    " KB this server accepts with a report.")
                                       .c_str());
                return;
            }
            const bool descriptionMissing = defect.m_summary.IsEmpty() && report->m_description.IsEmpty();
            if (descriptionMissing && !required) {
                out.SetStatus(CAXUserSession::kStatusInvalidData);
                out.SetMessageText("Description of problem is required.");
                return;
            }

            // The reporter: a person of the project, else a new customer.
            const std::string first = Detail(details, "FNAM");
            const std::string last = Detail(details, "LNAM");
            const std::string email = Detail(details, "EMAL");
            int32_t reporter = 0;
            if (!first.empty() || !last.empty() || !email.empty()) {
                const CAXString address(email.c_str());
                if (!cache->AttemptToFindUserIdByNameOrEmail(CAXString(first.c_str()),
                                                             CAXString(last.c_str()), &address, reporter))
                    throw hf::Busy{};
                if (reporter == 0 || reporter == -1) reporter = -1;
            }
            report->m_foundBy = reporter;
            report->m_contact = email.c_str();

            if (defect.m_summary.IsEmpty()) {
                const std::string description =
                    report->m_description.GetCString() != nullptr ? report->m_description.GetCString() : "";
                defect.SetSummary(CAXString(SummaryOf(description).c_str()));
            }
            defect.SyncFirstReportedBy();

            int32_t number = 0;
            auto undo = [&] {
                RemoveArchivedAttachments(*cache, defect);
                if (number > 0) ReturnSequenceNumber(*cache, number);
            };
            if (sequence) {
                number = AllocateSequenceNumber(*cache);
                if (number > 0)
                    defect.SetFieldFromTextByNumber(
                        kReferenceField, CAXString(std::to_string(number).c_str()), 1, nullptr, false);
            }
            // A file with the report joins the found-by record; one that
            // cannot be stored is left out and the report goes on.
            if (in.GetAnnouncedSize() != 0) {
                CAXRequestResponse scratch;
                if (std::unique_ptr<CFileAttachment> file = StoreReceivedFile(session, in, scratch, nullptr))
                    report->AddAttachment(file.release());
            }
            {
                hf::ScopedRead read(cache);
                CAXLookup& lookup = hf::LookupOf(session, cache);
                // The values the report brings, as every save checks them
                // (a number not in its normal form among them).
                CAXString refused(DefectValueRefusal(defect, nullptr, &lookup).c_str());
                if (!refused.IsEmpty()) {
                    lookup.ReplaceTerms(refused);
                    out.SetStatus(hf::kStatusInvalid);
                    out.SetMessageText(refused.GetCString());
                    read.Release();
                    undo();
                    return;
                }
                if (required) {
                    if (descriptionMissing) {
                        report->m_description = kNoDescription;
                        defect.SyncFirstReportedBy();
                    }
                    const int32_t enteredBy = defect.m_enteredBy;
                    defect.m_enteredBy = -1;
                    CAXString missing;
                    const bool complete = defect.ValidateRequiredFields(missing, &lookup, false, nullptr);
                    defect.m_enteredBy = enteredBy;
                    if (!complete || descriptionMissing) {
                        out.SetStatus(CAXUserSession::kStatusInvalidData);
                        out.SetMessageText(RequiredFieldsText(missing, descriptionMissing).c_str());
                        read.Release();
                        undo();
                        return;
                    }
                }
            }
            session.ReleaseCacheReadLock();
            int32_t defectId = -1;
            int32_t result = 0;
            if (reporter == -1) {
                // The new reporter and the report are stored together or not at all.
                CImportedDefectLine whole;
                auto customer = std::make_unique<CUser>();
                FillCustomer(*customer, details);
                customer->m_recordId = -1;
                whole.people.push_back({std::move(customer), kFirstProvisionalImportId});
                report->m_foundBy = kFirstProvisionalImportId;
                defect.SyncFirstReportedBy();
                whole.defect.reset(static_cast<CDefect*>(defect.Clone()));
                result = whole.defect ? cache->SaveImportedDefectLine(whole, kFirstProvisionalImportId,
                                                                      session.GetSessionId(), defectId)
                                      : kCacheSaveFailed;
            } else {
                result = cache->SaveDefect(defect, reporter, session.GetSessionId(), defectId);
            }
            if (!hf::ReportSaveResult(session, out, result)) undo();
        });
    if (response && response->GetStatus() != 0) DropReceivedFile(in);
    return response;
}

void RegisterBugSubmissionHandlers() {
    CAXUserSession::RegisterHandler(kAXTypeReportBugScreen, HandleReportBugScreenRequest, 0, true);
    CAXUserSession::RegisterHandler(kAXTypeReportBug, HandleReportBugRequest, 0, true);
}
