// The record editing handlers on a real project cache: sessions built on the
// cache (see SessionCacheTest) answer requests through their dispatcher,
// with the change notifications of the cache reaching every session, and the
// verbs the tests of those handlers share (people, defects, asking, locks).
// One thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/protocol/ax_message_factory.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_record_list_messages.h"
#include "model/defect.h"
#include "model/defect_filter.h"
#include "model/event.h"
#include "model/field_definition.h"
#include "model/workflow.h"
#include "model/filter.h"
#include "model/record_kinds.h"
#include "model/record_lock.h"
#include "model/reported_by.h"
#include "model/user.h"
#include "server/cache/ambrix_db_cache.h"
#include "server/session/record_edit_handlers.h"
#include "server/session/record_list_handlers.h"
#include "server/session/session_cache_test_fixture.h"
#include "server/session/user_session.h"

namespace ax::server::session::testing {

class RecordEditTestBase : public SessionCacheTest {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        RegisterRecordListHandlers();
        RegisterRecordEditHandlers();
    }
    void SetUp() override {
        SessionCacheTest::SetUp();
        cache_->SetFlushAfterWrite(false);
        SetCacheSessionLink(&mgr_);
    }
    void TearDown() override {
        for (auto& session : sessions_) mgr_.RemoveSession(session.get());
        sessions_.clear();
        SetCacheSessionLink(nullptr);
        SessionCacheTest::TearDown();
    }

    // The session's answer through its dispatcher, read back as the client
    // reads it (its own class), so that what is checked is what travels.
    template <class Response = CAXRequestResponse>
    std::unique_ptr<Response> Ask(CAXUserSession& session, CAXRequest& request) {
        std::unique_ptr<CAXRequestResponse> answer = session.HandleRequest(request);
        EXPECT_NE(answer, nullptr);
        if (!answer) return nullptr;
        std::unique_ptr<CAXReqBuffer> bytes = answer->ToBuffer();
        std::unique_ptr<CAXRequest> read = CreateMessageFromBuffer(*bytes);
        auto* typed = dynamic_cast<Response*>(read.get());
        EXPECT_NE(typed, nullptr) << "type " << answer->GetType();
        if (typed == nullptr) return nullptr;
        read.release();
        return std::unique_ptr<Response>(typed);
    }

    // A user (or customer) of the administrator's group, saved through the cache.
    int32_t AddPerson(const char* first, bool customer = false) {
        CUser user;
        user.FirstName = first;
        user.LastName = "Tester";
        user.IsCustomer = customer ? 1 : 0;
        if (!customer) user.idUsrGroup = Admin()->idUsrGroup;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveUser(user, 0, id, false), 0);
        return id;
    }
    // A new defect with everything the project requires of it, found and
    // entered by the administrator (not saved).
    std::unique_ptr<CDefect> CompleteDefect(const char* summary) {
        auto defect = std::make_unique<CDefect>();
        defect->m_addLocation = 1;
        defect->SetSummary(CAXString(summary));
        defect->m_enteredBy = adminId_;
        defect->m_dateEntered.SetToday();
        CFieldItemNameList* types = nullptr;
        if (cache_->GetFieldItemList(types, AXFourCC("type")) != nullptr && types->GetCount() > 0)
            defect->m_type = types->GetItem(1)->GetRecordId();
        auto* found = new CReportedByRecord();
        found->m_foundBy = adminId_;
        defect->AddReportedBy(found, true);
        defect->SyncFirstReportedBy();
        return defect;
    }
    // A new defect saved through the cache, found by the administrator.
    int32_t AddDefect(const char* summary) {
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveDefect(*CompleteDefect(summary), adminId_, 0, id), 0);
        return id;
    }
    // The project's Fix event, which offers more than one resulting state.
    const CEventDefinition* FixEvent() {
        const CEventDefinitionList* events = cache_->GetWorkflow().GetEvents();
        for (int32_t i = 1; events != nullptr && i <= events->GetCount(); ++i) {
            const CEventDefinition* event = events->GetEvent(i);
            if (event != nullptr && event->m_Name.CompareText("Fix") == 0) return event;
        }
        ADD_FAILURE() << "the project has no Fix event";
        return nullptr;
    }
    // A new Fix event by the user with the project's defaults and every
    // required field filled in, with the resulting state given.
    std::unique_ptr<CDefectEvent> NewFixEvent(int32_t byUser, int32_t resultState) {
        auto event = std::make_unique<CDefectEvent>();
        const CEventDefinition* fix = FixEvent();
        if (fix == nullptr) return event;
        event->ApplyEventDefaults(&cache_->GetLookup(), byUser, fix);
        event->m_byUser = byUser;
        event->m_date.SetToday();
        const CAXFieldDefinitionList& fields = cache_->GetFieldDefinitions();
        for (int32_t i = 1; i <= fields.GetCount(); ++i) {
            const CAXFieldDefinition* field = fields.GetDefinition(i);
            if (field == nullptr || field->m_EntityRID != fix->GetId() || !field->IsCustomField() ||
                field->m_Required == 0)
                continue;
            if (field->m_valueList != nullptr && field->m_valueList->GetCount() > 0)
                event->m_customValues.SetValueLong(field->GetRecordId(),
                                                   field->m_valueList->GetItem(1)->GetRecordId());
            else
                event->m_customValues.SetValueText(field->GetRecordId(), CAXString("given"));
        }
        event->m_resultState = resultState;
        return event;
    }
    // A defect filter of the owner with the sharing, saved through the cache.
    int32_t AddFilter(const char* name, int32_t owner, int16_t sharing) {
        CDefectFilter filter;
        filter.m_name = name;
        filter.m_type = kFilterTypeDefect;
        filter.m_owner = owner;
        filter.m_accessStatus = sharing;
        int32_t id = -1;
        EXPECT_EQ(cache_->SaveFilter(filter, 0, id), 0);
        return id;
    }
    CDefect* Defect(int32_t id) { return static_cast<CDefect*>(cache_->GetDefects().FindById(id)); }
    CUser* Person(int32_t id) { return static_cast<CUser*>(cache_->GetUsers().FindById(id)); }
    // A copy of the cache's record, as a desktop client holds one.
    template <class T>
    std::unique_ptr<T> CopyOf(const T* record) {
        return std::unique_ptr<T>(static_cast<T*>(record->Clone()));
    }
    bool Lock(CAXUserSession& session, int32_t id, int32_t code) {
        return cache_->ObtainRecordLock(id, code, session.GetUserRecordId(), session.GetSessionId(), nullptr);
    }
};

}  // namespace ax::server::session::testing
