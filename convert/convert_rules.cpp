// Notification rules built from the old mail flags of a user, and the
// project's auto-assignment rules built from the old rules per defect action.
#include <memory>
#include <string>

#include "convert/conversion_db.h"
#include "convert/ver_independent_db.h"
#include "model/rule.h"
#include "model/rule_manager.h"

namespace {

// Old mail flags.
constexpr uint32_t kMailAssigned = 0x1;
// The three "NotMine" flags are exclusions: a set bit turns off the rule's notice of the user's
// own changes.
constexpr uint32_t kMailAssignedNotMine = 0x2;
constexpr uint32_t kMailAdded = 0x10;
constexpr uint32_t kMailAddedNotMine = 0x20;
constexpr uint32_t kMailAddedOnlyAssigned = 0x40;
// Does not make a rule by itself; it changes the trigger and the name of the rule that kMailAdded
// makes.
constexpr uint32_t kMailAddedNumbered = 0x80;
// Gates the change flags below: without this bit, the state, event and closed bits make no rule.
constexpr uint32_t kMailChanged = 0x1000;
constexpr uint32_t kMailChangedNotMine = 0x2000;
constexpr uint32_t kMailChangedOnlyAssigned = 0x4000;
// Takes the place of the narrower change flags; when it is set, those are not looked at.
constexpr uint32_t kMailAnyChange = 0x8000;
constexpr uint32_t kMailStateChanged = 0x10000;
constexpr uint32_t kMailEventChanged = 0x20000;
constexpr uint32_t kMailClosed = 0x40000;
constexpr uint32_t kMailMerged = 0x1000000;
constexpr uint32_t kMailRenumbered = 0x2000000;

// Old assignment types.
constexpr int32_t kAssignKeep = 1;

// One old defect action's section of auto-assignment rules.
struct Section {
    // Number by which the old rule lists are looked up.
    int32_t action;
    // Position of a default state, not a record id; GetStateId turns it into the id used by the
    // new workflow.
    int32_t state;
    int32_t event;  // -1: none
    // Logged as it stands when the section's default rule kept the assignment.
    const char* defaultWarning;
    // Joined to the name of a rule, hence the leading space. Null means that no warning is logged
    // for the section's rules.
    const char* ruleWarning;
};

// The actions run from 0 to 7 without 6. Customer verify has no row because its rules are not
// converted; its default rule is looked at while action 4 is handled.
const Section kSections[] = {
    {0, kDefStateOpen, -1, nullptr, nullptr},
    {1, kDefStateFixed, kDefEventFix,
     "The default assignment rule for fix events kept the current assignment.  The fix event was modifed to keep "
     "current assignment\n",
     " for fix events was modified during conversion.  It's change changed to clear its assignment\n"},
    {2, kDefStateReleasedToTesting, kDefEventReleaseToTesting,
     "The default assignment rule for Release To Test events kept the current assignment.  The Release To Test "
     "event was modifed to keep current assignment\n",
     " for Release To Test events was modified during conversion.  It's change changed to clear its assignment\n"},
    {3, kDefStateOpenVerifyFailed, kDefEventVerify,
     "The default assignment rule for Verify events kept the current assignment.  The Verify event was modifed to "
     "keep current assignment\n",
     " for Verify events was modified during conversion.  It's change changed to clear its assignment\n"},
    {4, kDefStateNeedsCustomerVerification, kDefEventVerify,
     "The default assignment rule for Verify events kept the current assignment.  The Verification Test event was "
     "modifed to keep current assignment\n",
     " for Verify events was modified during conversion.  It's change changed to clear its assignment\n"},
    {5, kDefStateReleasedToCustomerTesting, kDefEventReleaseToCustomerTesting,
     "The default assignment rule for Releaseing to Customer Test events kept the current assignment.  The Release "
     "to Customer Test event was modifed to keep current assignment\n",
     " for Release to Customer events was modified during conversion.  It's change changed to clear its "
     "assignment\n"},
    {7, kDefStateOpenReopened, kDefEventReopen,
     "The default assignment rule for Re-Open events kept the current assignment.  The Re-Open event was modifed "
     "to keep current assignment\n",
     " for Re-Open events was modified during conversion.  It's change changed to clear its assignment\n"},
};

// The same number holds -1 in the state table of ConvertAutoAssignRule, so a rule of this action
// is refused there too.
constexpr int32_t kCustomerVerifyAction = 6;

}  // namespace

// Turns the old mail flags of one user into e-mail rules in that user's manager. Flags 0x11, for
// example, give an assignment rule and an add rule. Flags that only qualify another, such as 0x2
// or 0x40, change that rule's settings and make none of their own.
bool CVerIndependentAmbrixProDB::CreateInitialRules(int32_t userId, const CConversionUserDisplaySettings& settings,
                                                    CNotifyRulesManager& manager) {
    if (m_version < 2 || m_version > 5) return true;
    try {
        manager.m_ownerId = userId;
        const uint32_t flags = settings.m_mailFlags;
        auto has = [&](uint32_t bit) { return (flags & bit) != 0; };
        // first and second are the rule's two conditions: whether the user's own changes also
        // notify, and whether the user must be the one assigned. A value of 0 leaves the trigger
        // unrestricted.
        auto add = [&](const char* name, int32_t filter, int32_t templateId, bool first, bool second, int32_t trigger,
                       int32_t value) {
            auto rule = std::make_unique<CNotifyRule>();
            rule->m_name = name;
            rule->m_filterId = filter;
            rule->m_emailTemplateId = templateId;
            rule->m_notifyOnOwnChanges = first ? 1 : 0;
            rule->m_onlyIfAssigned = second ? 1 : 0;
            rule->m_triggerType = trigger;
            rule->m_triggerValue = value;
            rule->AddAction(kActionSendEmail, kTargetRuleSetOwner);
            // The manager owns the rule only if it accepted it; a refused rule is freed here.
            if (manager.AddRule(rule.get())) rule.release();
        };
        const int32_t changeFilter = settings.m_changeFilter;
        // Shared by the rules for changes, states, closing and events, so these all follow the
        // same two flags and the same filter.
        const bool changeFirst = !has(kMailChangedNotMine);
        const bool changeSecond = has(kMailChangedOnlyAssigned);

        if (has(kMailAssigned))
            add("Initial Assignment Rule", settings.m_assignFilter, 2, !has(kMailAssignedNotMine), false,
                kTriggerAssigned, 0);
        // Remembered for the renumber block at the end, which must not add a second rule for
        // assigned numbers.
        bool numberRule = false;
        if (has(kMailAdded)) {
            numberRule = has(kMailAddedNumbered);
            // One rule comes out in either case: flags 0x10 give a rule for created defects, flags
            // 0x90 a rule for assigned numbers in its place.
            add(numberRule ? "Initial Assign Number Rule" : "Initial Add Rule", settings.m_addFilter, 4,
                !has(kMailAddedNotMine), has(kMailAddedOnlyAssigned),
                numberRule ? kTriggerNumberAssigned : kTriggerCreated, 0);
        }
        if (has(kMailChanged)) {
            // Flags 0x19000 (changed, any change, state) give one rule for any change. Flags
            // 0x31000 (changed, state, event) give two, one for states and one for events.
            if (has(kMailAnyChange)) {
                add("Initial Changed Rule", changeFilter, 3, changeFirst, changeSecond, kTriggerChanged, 0);
            } else {
                if (has(kMailStateChanged))
                    add("Initial State Change Rule", changeFilter, 3, changeFirst, changeSecond, kTriggerStateChange,
                        0);
                // A trigger value names a single state, so each closed state needs its own rule:
                // up to four from this one flag, in addition to the general state rule if that
                // flag is set too.
                if (has(kMailClosed)) {
                    for (int32_t position : {kDefStateClosed, kDefStateClosedFixed, kDefStateClosedVerified,
                                             kDefStateClosedCustomerVerified}) {
                        int32_t state = 0;
                        // Without the state the rule would fire on every state change.
                        if (!GetStateId(position, state)) {
                            LogMessage(kConvWarning,
                                       "A notification rule for a closed state was not made: the state is missing.");
                            continue;
                        }
                        add("Initial State Change to Closed Rule", changeFilter, 7, changeFirst, changeSecond,
                            kTriggerStateChange, state);
                    }
                }
                if (has(kMailEventChanged))
                    add("Initial Changed Rule", changeFilter, 3, changeFirst, changeSecond, kTriggerEventChanged, 0);
            }
        }
        if (has(kMailMerged)) add("Initial Merge Rule", 0, 5, true, false, kTriggerMerged, 0);
        // Old renumber mail also covered the assigning of numbers, so this flag gives two rules.
        // With flags 0x2000090 the add block has already made the number rule, and just the
        // renumber rule is added.
        if (has(kMailRenumbered)) {
            add("Initial Renumber Rule", 0, 6, true, false, kTriggerRenumbered, 0);
            if (!numberRule) add("Initial Assign Number Rule", 0, 6, true, false, kTriggerNumberAssigned, 0);
        }
    } catch (...) {
    }
    return true;
}

// Builds a state change rule from one old rule. The caller owns the result and must be ready for
// null, which comes back for a null rule or one whose state cannot be found. The name and the
// disabled flag carry over; the assignment type chooses the action.
CAutoAssignRule* CVerIndependentAmbrixProDB::ConvertAutoAssignRule(const CAssignRule* old) {
    if (old == nullptr) return nullptr;
    // Indexed by the old defect action, 0 to 7. The order must match the action numbers in
    // kSections; the -1 at index 6 is customer verify.
    static const int32_t kStates[] = {kDefStateOpen,
                                      kDefStateFixed,
                                      kDefStateReleasedToTesting,
                                      kDefStateOpenVerifyFailed,
                                      kDefStateNeedsCustomerVerification,
                                      kDefStateReleasedToCustomerTesting,
                                      -1,
                                      kDefStateOpenReopened};
    const int32_t action = old->m_defectAction;
    int32_t state = 0;
    // A rule whose state cannot be named would fire in no defined state; it is not kept.
    if (action < 0 || action > 7 || kStates[action] < 0 || !GetStateId(kStates[action], state)) {
        std::string text = "The auto assign rule ";
        text += old->m_name.GetCString();
        text += " has no state in the new workflow and was not converted.";
        LogMessage(kConvWarning, text.c_str());
        return nullptr;
    }
    auto rule = std::make_unique<CAutoAssignRule>();
    rule->m_triggerType = kTriggerStateChange;
    rule->m_triggerValue = state;
    // Stays -1 when the rule has assignment type 0, which needs no assign event, or when the
    // workflow has no such event.
    int32_t assignEvent = -1;
    if (old->m_assignType != 0 && !GetEventId(kDefEventAssign, assignEvent)) assignEvent = -1;
    rule->m_assignEventId = assignEvent;
    if (!old->m_name.IsEmpty()) rule->m_name = old->m_name;
    // The old format marks a rule without a filter by 0, the new one by -1. Other ids are taken
    // over unchanged, so the filters must have the same ids in the new database.
    rule->m_filterId = old->m_filterId == 0 ? -1 : old->m_filterId;
    rule->m_disabled = old->m_disabled;
    int32_t eventId = 0;
    switch (old->m_assignType) {
        // Types 0 and 1 both clear the assignment. Type 1 meant keeping it, which a rule cannot
        // express here; BuildAutoAssignRuleLists deals with that for default rules by changing the
        // event, and logs a warning for the others.
        case 0:
        case 1: rule->AddAction(kActionAssign, kTargetUnassign); break;
        case 2: rule->AddAction(kActionAssign, kTargetEnteredBy); break;
        case 3: rule->AddAction(kActionAssign, kTargetFoundBy, 1); break;
        case 4:
            GetEventId(kDefEventFix, eventId);
            rule->AddAction(kActionAssign, kTargetLastOfEvent, eventId);
            break;
        case 5:
            GetEventId(kDefEventVerify, eventId);
            rule->AddAction(kActionAssign, kTargetLastOfEvent, eventId);
            break;
        case 6: {
            CAdvDynamicArray users;
            users.AppendValue(old->m_userId);
            rule->AddAction(kActionAssign, kTargetListedUsers, 0, &users);
            break;
        }
        default: break;
    }
    return rule.release();
}

// Makes one new rule list per section, tied to the state that the old action led to. A default
// rule that kept the assignment also changes an event of the loaded workflow; workflowChanged then
// tells the caller that the workflow has to be saved.
bool CVerIndependentAmbrixProDB::BuildAutoAssignRuleLists(CDefectActionRules& rules,
                                                          CAutoAssignRulesManager& manager, bool& workflowChanged) {
    workflowChanged = false;
    try {
        // A default rule that kept the assignment becomes the event's own behaviour.
        auto keepAssignment = [&](int32_t event, const char* warning) {
            int32_t eventId = 0;
            CEventDefinition* definition = nullptr;
            if (GetEventId(event, eventId) && m_workflow != nullptr) definition = m_workflow->FindEvent(eventId);
            if (definition != nullptr) {
                // Changes the workflow in memory; nothing is written until
                // ConvertAllAutoAssignments saves it.
                definition->m_AssignEff = kAssignUnchanged;
                definition->SetChanged(true);
                workflowChanged = true;
            }
            LogMessage(kConvWarning, warning);
        };
        for (const Section& section : kSections) {
            // Runs once, on the way to the section of action 4, and does not replace it: that
            // section's own rules are converted right after.
            if (section.action == 4) {
                // Customer verify: its default may change its event; its rules are not converted.
                CAssignRuleList* customer = rules.GetList(kCustomerVerifyAction);
                if (customer != nullptr) {
                    if (customer->GetDefaultRule() != nullptr && customer->GetDefaultRule()->m_assignType == kAssignKeep)
                        keepAssignment(kDefEventCustomerVerify,
                                       "The default assignment rule for Customer Verify events kept the current "
                                       "assignment.  The Customer Verify event was modifed to keep current "
                                       "assignment\n");
                    if (customer->GetCount() > 0)
                        LogMessage(kConvWarning, "Customer Verify auto assignment rules were not converted.  The "
                                                 "Verify auto assigment rules will be applied.\n");
                }
            }
            CAssignRuleList* old = rules.GetList(section.action);
            // An action without an old list gets no new list either.
            if (old == nullptr) continue;
            int32_t state = 0;
            if (!GetStateId(section.state, state)) {
                LogMessage(kConvWarning, "Auto assignment rules of a defect action were not converted: its state is "
                                         "missing from the new workflow.");
                continue;
            }
            auto list = std::make_unique<CAutoAssignRuleList>(kTriggerStateChange, state);
            // Must come before the copy below, which writes into m_defaultRule. If there is no old
            // default rule, or it cannot be converted, this initial one remains.
            list->InitDefaultRule();
            const CAssignRule* defaultRule = old->GetDefaultRule();
            if (defaultRule != nullptr) {
                // Action 0 has event -1, so a kept assignment there changes no event and logs
                // nothing.
                if (defaultRule->m_assignType == kAssignKeep && section.event >= 0)
                    keepAssignment(section.event, section.defaultWarning);
                std::unique_ptr<CAutoAssignRule> converted(ConvertAutoAssignRule(defaultRule));
                if (converted) {
                    // The default rule carries no name of its own in the new list, whatever the
                    // old one was called.
                    converted->m_name.Empty();
                    converted->m_order = 0;
                    converted->CopyTo(list->m_defaultRule);
                }
            }
            int32_t order = 0;
            for (int32_t i = 1; i <= old->GetCount(); ++i) {
                const CAssignRule* rule = old->GetRule(i);
                if (rule == nullptr) continue;
                // The rule is still converted after the warning, and then clears the assignment
                // instead of keeping it.
                if (rule->m_assignType == kAssignKeep && section.ruleWarning != nullptr) {
                    std::string text = "The auto assign rule ";
                    text += rule->m_name.GetCString();
                    text += section.ruleWarning;
                    LogMessage(kConvWarning, text.c_str());
                }
                std::unique_ptr<CAutoAssignRule> converted(ConvertAutoAssignRule(rule));
                if (!converted) continue;
                // Ordered rules count from 1 in the current format; 0 marks the default rule.
                converted->m_order = ++order;
                // A nonzero result means that the list took the rule, which must then be released
                // here or it would be freed twice. AppendRuleList below works the same way for the
                // whole list.
                if (list->AddItem(converted.get()) != 0) converted.release();
            }
            if (manager.AppendRuleList(list.get()) != 0) list.release();
        }
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::BuildAutoAssignRuleLists");
        return false;
    }
}

// Reads the old rules, builds the new lists and saves them. The states and events are looked up in
// the new workflow, so ConvertAllCustomFieldDefinitions, which loads it, must have run before.
// Versions outside 2 to 5 have nothing to convert and count as a success.
bool CVerIndependentAmbrixProDB::ConvertAllAutoAssignments(CConversionAmbrixDatabase& newDb) {
    try {
        if (m_version < 2 || m_version > 5) return true;
        SetConversionProgressText("Converting auto assignment rules");
        CDefectActionRules rules;
        CAutoAssignRulesManager manager;
        bool workflowChanged = false;
        if (!ReadAutoAssignRules(rules, m_optionsTable) || !BuildAutoAssignRuleLists(rules, manager, workflowChanged)) {
            LogMessage(kConvError,
                       "Converting auto assignment rules failed due to an error setting values for new fields");
            return false;
        }
        // The rules go first: if they cannot be saved, the changed events are not written, and the
        // stored workflow stays as it was.
        if (!newDb.SaveSystemAutoAssignRulesManager(manager)) return false;
        // Skipped when no default rule kept its assignment, since the workflow is then unchanged.
        if (workflowChanged && m_workflow != nullptr) newDb.SaveWorkflowDefinition(*m_workflow);
        return true;
    } catch (...) {
        CatchAllLog(kConvError, "CVerIndependentAmbrixProDB::ConvertAllAutoAssignments");
        return false;
    }
}
