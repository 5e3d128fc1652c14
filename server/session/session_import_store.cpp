#include "server/session/session_import_store.h"

#include <memory>
#include <set>
#include <string>

#include "foundation/values/ax_req_buffer.h"
#include "model/defect.h"
#include "messages/directory/ds_messages.h"
#include "model/person.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/cache/cache_locks.h"
#include "server/directory/directory_connection.h"
#include "server/session/record_save_checks.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/user_session.h"

namespace {

// Why a person is refused that its importer could not have made by hand.
constexpr const char* kRefusedByRightsText =
    "You do not have the security rights to give this person its group, login name, password or directory "
    "rights.";
// The cache's code of a login name in use.
constexpr int32_t kLoginInUse = 5;

class CSessionImportStore : public CAXImportStore {
public:
    CSessionImportStore(CAXUserSession& session, CAmbrixDbCache& cache) : m_session(session), m_cache(cache) {}

    int32_t SaveUser(const CUser& user, int32_t& recordId) override {
        std::unique_ptr<CUser> allowed;
        if (const int32_t refused = CheckAsNew(user, allowed); refused != 0) return refused;
        return m_cache.SaveUser(*allowed, m_session.GetSessionId(), recordId, false);
    }
    int32_t SaveTestConfig(const CSystem& config, int32_t& recordId) override {
        return m_cache.SaveTestConfig(config, m_session.GetSessionId(), recordId);
    }
    int32_t SaveDefect(const CDefect& defect, int32_t& recordId) override {
        // The checks may bring numeric custom values into their normal form: a copy takes them.
        std::unique_ptr<CDefect> copy(static_cast<CDefect*>(defect.Clone()));
        if (!copy) return kCacheSaveFailed;
        if (const int32_t refused = Check(*copy, nullptr); refused != 0) return refused;
        return m_cache.SaveDefect(*copy, m_session.GetUserRecordId(), m_session.GetSessionId(), recordId);
    }
    int32_t SaveDefectLine(CImportedDefectLine& line, int32_t& recordId) override {
        if (!line.defect) return kCacheSaveFailed;
        // Each person gets only what its importer could give by hand.
        std::set<int32_t> pending;
        for (CImportedDefectLine::Person& person : line.people) {
            std::unique_ptr<CUser> allowed;
            if (const int32_t refused = CheckAsNew(*person.user, allowed); refused != 0) return refused;
            person.user = std::move(allowed);
            pending.insert(person.provisionalId);
        }
        for (const CImportedDefectLine::Value& value : line.values) pending.insert(value.provisionalId);
        for (const CImportedDefectLine::Config& config : line.configs) pending.insert(config.provisionalId);
        if (const int32_t refused = Check(*line.defect, &pending); refused != 0) return refused;
        return m_cache.SaveImportedDefectLine(line, m_session.GetUserRecordId(), m_session.GetSessionId(),
                                              recordId);
    }
    int32_t SaveGlobalUser(const CUser& user) override {
        std::unique_ptr<CUser> allowed;
        if (const int32_t refused = CheckAsNew(user, allowed); refused != 0) return refused;
        CDSRequestSaveUser save;
        auto* global = new CNVUser();
        CAXReqBuffer buffer;
        allowed->CNVUser::WriteToBuffer(buffer);
        buffer.SetPosition(CAXReqBuffer::kHeaderSize);
        global->CNVUser::ReadFromBuffer(buffer);
        global->IsGlobal = 1;
        global->m_recordId = -1;
        save.m_user.Set(global, true);
        save.m_newRecord = 1;
        CAXDirectoryServerConnection connection;
        std::unique_ptr<CAXRequestResponse> answer;
        if (connection.SendRequest(&save, answer, {}, false, false) && answer && answer->GetStatus() == 0) return 0;
        CAXString text;
        if (answer) answer->GetMessageText(text);
        return text.GetLength() > 0 && text.GetAt(0) == 'V' ? 14 : 13;
    }
    bool IsGlobalLoginTaken(const CAXString& login) override {
        CDSRequestCheckUserName check;
        check.m_loginName = login;
        CAXDirectoryServerConnection connection;
        std::unique_ptr<CAXRequestResponse> answer;
        return connection.SendRequest(&check, answer, {}, false, false) && answer && answer->GetStatus() != 0;
    }
    std::string SaveErrorText(int32_t code) override {
        if (code == kImportSaveRefused) return m_refusal;
        CAXString text;
        m_session.SaveResultToStatus(code, text);
        return text.IsEmpty() ? std::string("General server error.") : std::string(text.GetCString());
    }

private:
    // The checks of a save (pending: provisional ids that count as items and
    // persons): 0, else kImportSaveRefused with the refusal kept. A file
    // holds defects as a project held them, some made by paths that need no
    // required field (mail, bug-reporter files): an XML import's values are
    // checked, its required fields are not; a text line's required fields are.
    int32_t Check(CDefect& defect, const std::set<int32_t>* pending) {
        CNVDbCacheLock read(&m_cache);
        if (!read.ObtainReadLock() || !m_session.RefreshLookup(&m_cache)) return kCacheSaveFailed;
        CAXRequestResponse refusal;
        const RequiredFields required = defect.m_addLocation == kCreatedByXmlImport
                                            ? RequiredFields::kNotChecked
                                            : RequiredFields::kChecked;
        if (DefectSaveAllowed(m_session, m_cache.GetWorkflow(), defect, SaveTextForm::kLines, refusal,
                              pending, required))
            return 0;
        CAXString text;
        refusal.GetMessageText(text);
        m_refusal = text.GetCString() != nullptr ? text.GetCString() : "";
        return kImportSaveRefused;
    }

    // An imported person is a new one and gets nothing its importer could
    // not give by hand: 0 with the person as it may be saved in allowed,
    // else the save code of the refusal.
    int32_t CheckAsNew(const CUser& user, std::unique_ptr<CUser>& allowed) {
        allowed.reset(static_cast<CUser*>(user.Clone()));
        if (!allowed) return 1;
        CNVDbCacheLock lock(&m_cache);
        if (!lock.ObtainReadLock()) return 1;
        CAXString text;
        const uint8_t status = CheckPersonChange(m_session, m_cache, *allowed, nullptr, text);
        if (status == 0) return 0;
        if (status != CAXUserSession::kStatusInsufficientRights) return kLoginInUse;
        m_refusal = kRefusedByRightsText;
        return kImportSaveRefused;
    }

    CAXUserSession& m_session;
    CAmbrixDbCache& m_cache;
    std::string m_refusal;  // why the last record was refused
};

}  // namespace

std::unique_ptr<CAXImportStore> MakeImportStore(CAXUserSession& session) {
    CAmbrixDbCache* cache = session.GetAmbrixDbCache();
    if (cache == nullptr) return nullptr;
    return std::make_unique<CSessionImportStore>(session, *cache);
}
