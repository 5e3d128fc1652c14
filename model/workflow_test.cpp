/*
 * Exercises the workflow model from end to end: its buffer forms, event permission and result
 * ranking, validation texts, orphan warnings, choice lists and DOT output. Most tests start from
 * one shared four-state workflow that WorkflowBuilder assembles, then alter a few fields directly
 * to reach the case they need. States must be built before events are allowed in them, because the
 * builder makes the transition entry together with the state. Ids and list positions are different
 * things here: GetState and GetEvent take positions from 1, while FindState, FindEvent and
 * GetTransition take ids.
 */
#include "model/workflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string_list.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "testing/wire.h"
#include "testing/values.h"

namespace {

using ax::testing::Str;

// Builds workflows state by state and event by event; ids are given so that
// tests can name them.
class WorkflowBuilder {
public:
    // Keeps only a reference, so a temporary builder works as well as a named one, as long as the
    // workflow outlives it.
    explicit WorkflowBuilder(CWorkflow& workflow) : workflow_(workflow) {}

    // Adds the state together with its empty transition entry, which Allow later fills. States are
    // ordered as they are added: the first gets order 1.
    CStateDefinition* State(int32_t id, const char* name, int16_t attrib = kStateOpen) {
        auto* state = new CStateDefinition();
        state->m_recordId = id;
        state->m_Name = name;
        state->m_Attrib = attrib;
        state->m_order = workflow_.GetStates()->GetCount() + 1;
        workflow_.GetStates()->AddItem(state);
        auto* entry = new CTransition();
        // Keeps entry ids apart from state ids in these small workflows: state 3 has entry 103.
        entry->m_recordId = id + 100;
        entry->m_StateRecID = id;
        workflow_.GetTransitions()->AddItem(entry);
        return state;
    }

    // The results keep the given order. A 0 among them stands for no state change and needs no
    // state.
    CEventDefinition* Event(int32_t id, const char* name, std::vector<int32_t> results,
                            int16_t assignEff = kAssignUnchanged) {
        auto* event = new CEventDefinition();
        event->m_recordId = id;
        event->m_Name = name;
        event->m_AssignEff = assignEff;
        for (int32_t r : results) event->m_RsltStates.AppendValue(r);
        event->m_order = workflow_.GetEvents()->GetCount() + 1;
        workflow_.GetEvents()->AddItem(event);
        return event;
    }

    // The single result 0 and the default unchanged assignment are the one combination that
    // ValidateEvent accepts for an informational event.
    CEventDefinition* Informational(int32_t id, const char* name) {
        CEventDefinition* event = Event(id, name, {0});
        event->m_Inform = 1;
        return event;
    }

    // Appends to the entry, so repeated calls add up. The order of both lists matters: events are
    // named in this order, and the priorities rank from first to last.
    void Allow(int32_t stateId, std::vector<int32_t> events, std::vector<int32_t> priorities = {}) {
        // Used without a null check, so State must have been called for this id.
        CTransition* entry = workflow_.GetTransition(stateId);
        for (int32_t e : events) entry->m_EventIDs.AppendValue(e);
        for (int32_t p : priorities) entry->m_RsltStPrty.AppendValue(p);
    }

private:
    CWorkflow& workflow_;
};

// New -> Assign -> Assigned -> Fix -> Fixed -> Close -> Closed -> Reopen -> New,
// with an informational Comment and the default state New.
class WorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WorkflowBuilder b(workflow_);
        b.State(1, "New");
        b.State(2, "Assigned");
        b.State(3, "Fixed", kStateClosed);
        b.State(4, "Closed", kStateClosed);
        b.Event(11, "Assign", {2}, kAssignNew);
        // Two results: the event may lead to Fixed or leave the state as it is.
        b.Event(12, "Fix", {3, 0});
        b.Event(13, "Close", {4});
        b.Event(14, "Reopen", {1}, kAssignClears);
        b.Informational(15, "Comment");
        b.Allow(1, {11}, {2});
        // Event 12 stands before 11 and state 3 before 2, the reverse of their ids, so tests can
        // tell list order from id order.
        b.Allow(2, {12, 11}, {3, 2});
        b.Allow(3, {13, 14}, {4, 1});
        b.Allow(4, {14}, {1});
        // Comes after the states, because an id without a state is refused.
        ASSERT_TRUE(workflow_.SetDefaultState(1));
    }

    // Drops the return value and gives only the text; tests that care about the result call
    // CheckOrphans themselves.
    std::string Orphans() {
        CAXString message;
        workflow_.CheckOrphans(message);
        return Str(message);
    }

    CWorkflow workflow_;
};

// Gives the Fix event, second in its list, an icon name and bytes, and the third state a
// description, so that optional data takes part in the round trip too.
TEST_F(WorkflowTest, FullFormRoundTripsByteForByteInWireOrder) {
    workflow_.GetEvents()->GetEvent(2)->m_EventIcon.SetName(CAXString("fix.bmp"));
    workflow_.GetEvents()->GetEvent(2)->m_EventIcon.AppendBytes("BMxx", 4);
    workflow_.GetStates()->GetState(3)->m_Desc = "Waiting for a build";
    CWorkflow copy;
    ASSERT_TRUE(ax::testing::RoundTrips(workflow_, copy));
    EXPECT_EQ(Str(copy.GetStates()->GetState(1)->m_Name), "New");
    EXPECT_EQ(Str(copy.GetStates()->GetState(3)->m_Desc), "Waiting for a build");
    EXPECT_EQ(copy.GetDefaultStateId(), 1);
    EXPECT_EQ(copy.GetEvents()->GetEvent(2)->m_EventIcon.GetSize(), 4u);
    EXPECT_EQ(Str(copy.GetEvents()->GetEvent(2)->m_EventIcon.GetName()), "fix.bmp");
}

// The brief form leaves out inactive states along with their transition entries, and sends no
// descriptions or icon bytes for the rest.
TEST_F(WorkflowTest, ActiveFormCarriesActiveItemsBriefly) {
    workflow_.GetStates()->GetState(4)->m_Active = 0;
    workflow_.GetStates()->GetState(1)->m_Desc = "dropped in the brief form";
    workflow_.GetEvents()->GetEvent(2)->m_EventIcon.AppendBytes("BM", 2);
    CAXReqBuffer buffer;
    workflow_.WriteActiveToBuffer(buffer);
    // Reading starts after the buffer's header.
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    CWorkflow copy;
    ASSERT_TRUE(copy.ReadFromBuffer(buffer));
    // The ordinary reader consumes the brief form to its last byte, so both forms have to stay
    // readable by the same code.
    EXPECT_EQ(buffer.GetPosition(), buffer.GetLength());
    // Four states less the inactive Closed; its entry goes too, which is why the transitions also
    // number three.
    EXPECT_EQ(copy.GetStates()->GetCount(), 3);
    EXPECT_EQ(copy.FindState(4), nullptr);
    EXPECT_EQ(copy.GetTransition(4), nullptr);
    EXPECT_EQ(copy.GetTransitions()->GetCount(), 3);
    EXPECT_TRUE(copy.FindState(1)->m_Desc.IsEmpty());
    EXPECT_TRUE(copy.FindEvent(12)->m_EventIcon.GetSize() == 0);
}

TEST(WorkflowListTest, MissingListFailsAndLeavesTheListEmpty) {
    CStateDefinitionList states;
    // Puts an item in first, so that a count of 0 proves the failed read emptied the list.
    states.AddItem(new CStateDefinition());
    CAXReqBuffer buffer;
    // After the tag comes the item count, and -1 there marks a missing list.
    buffer.WriteInt(AXFourCC("dfct")).WriteInt(-1);
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    EXPECT_FALSE(states.ReadFromBuffer(buffer));
    EXPECT_EQ(states.GetCount(), 0);

    // A count that the remaining bytes cannot hold is refused before any item is made.
    CAXReqBuffer huge;
    // The largest int32_t as a count, with no item bytes behind it.
    huge.WriteInt(AXFourCC("dfct")).WriteInt(0x7FFFFFFF);
    huge.SetPosition(CAXReqBuffer::kHeaderSize);
    CTransitionList transitions;
    EXPECT_FALSE(transitions.ReadFromBuffer(huge));
    EXPECT_EQ(transitions.GetCount(), 0);
}

TEST_F(WorkflowTest, EventsAreAllowedByTransitionsAssignmentAndInformationalFlag) {
    // Position 2 is Assigned. From here on its listed events need an assigned user, which the two
    // rows for event 12 in state 2 show.
    workflow_.GetStates()->GetState(2)->m_OnlyAssign = 1;
    struct Case {
        int32_t event, state;
        bool assigned, allowed;
    } cases[] = {
        {11, 1, false, true},                         // listed
        {12, 1, false, false},                        // not listed
        {15, 1, false, true},                         // informational, in any state
        {12, 2, false, false},                        // only assigned users in Assigned
        {12, 2, true, true},   {99, 1, true, false},  // no such event
        {11, 77, true, false},                        // no such state
    };
    for (const Case& c : cases)
        EXPECT_EQ(workflow_.IsEventAllowed(c.event, c.state, c.assigned), c.allowed)
            << "event " << c.event << " state " << c.state;

    // An informational event needs no transition entry at all.
    CWorkflow bare;
    // State 123 does not exist either; the informational flag alone is enough.
    WorkflowBuilder(bare).Informational(5, "Note");
    EXPECT_TRUE(bare.IsEventAllowed(5, 123, false));
}

// The entry for state 2 ranks {3, 2}. A result of 1 means the second argument ranks ahead of the
// third, -1 the reverse and 0 a tie.
TEST_F(WorkflowTest, ResultPrioritiesRankListedStatesAfterUnlistedOnes) {
    EXPECT_EQ(workflow_.CompareResultPriority(2, 3, 2), 1);  // 3 ranks first
    EXPECT_EQ(workflow_.CompareResultPriority(2, 2, 3), -1);
    EXPECT_EQ(workflow_.CompareResultPriority(2, 1, 4), 0);   // neither listed
    EXPECT_EQ(workflow_.CompareResultPriority(2, 1, 3), 1);   // unlisted before listed
    EXPECT_EQ(workflow_.CompareResultPriority(77, 1, 3), 0);  // no entry: empty list
    EXPECT_TRUE(workflow_.IsHighestPriorityResult(2, 3));
    EXPECT_FALSE(workflow_.IsHighestPriorityResult(2, 2));
    // Without an entry nothing is ranked, so no state can be the highest.
    EXPECT_FALSE(workflow_.IsHighestPriorityResult(77, 3));
}

TEST_F(WorkflowTest, NamesDefaultsAndAllowedEvents) {
    // The id 0 has a name of its own and is not treated as an unknown state.
    EXPECT_EQ(Str(workflow_.GetStateName(0)), "<No State Change>");
    EXPECT_EQ(Str(workflow_.GetStateName(3)), "Fixed");
    EXPECT_EQ(Str(workflow_.GetStateName(9)), "Unknown State");
    EXPECT_EQ(Str(workflow_.GetEventName(9)), "Unknown Event");
    CAXStringList names;
    workflow_.GetAllowedEventNames(2, names);
    CAXString joined;
    names.Join(joined, ",");
    // Follows the entry's event list {12, 11}, not the order of the workflow's events, where
    // Assign comes first.
    EXPECT_EQ(Str(joined), "Fix,Assign");
    EXPECT_EQ(workflow_.GetAllowedEventCount(77), 0);

    EXPECT_TRUE(workflow_.SetDefaultState(2));
    EXPECT_EQ(workflow_.GetDefaultStateId(), 2);
    // The default is a flag on the transition entry, so choosing state 2 has to clear it on the
    // entry of state 1.
    EXPECT_EQ(workflow_.GetTransition(1)->m_IsDefault, 0);
    EXPECT_FALSE(workflow_.SetDefaultState(77));
    // The refused call must not have cleared the earlier default.
    EXPECT_EQ(workflow_.GetDefaultStateId(), 2);
    workflow_.ClearDefaultState();
    EXPECT_EQ(workflow_.GetDefaultStateId(), 0);
}

// The rows sit on the limits: 32 characters pass as a name and 33 fail, 255 pass as a description
// and 256 fail. The uniqueness check tells case apart, so "fixed" is accepted beside "Fixed".
TEST_F(WorkflowTest, StateChecksGiveTheFirstFailingText) {
    struct Case {
        const char* name;
        int32_t descLength;
        int16_t attrib;
        const char* message;
    } cases[] = {
        {"12345678901234567890123456789012", 255, kStateOpen, ""},
        {"123456789012345678901234567890123", 0, kStateOpen,
         "State names must be between 1 and 32 characters."},
        {"", 0, kStateOpen, "State names must be between 1 and 32 characters."},
        {"Review", 256, kStateOpen, "State descriptionsmust be less than 255 characters."},
        {"Review", 0, 3, "Please choose a valid attribute for this state."},
        {"Fixed", 0, kStateClosed, "The name you entered is not unique.  Please enter a unique name."},
        {"fixed", 0, kStateClosed, ""},
    };
    for (const Case& c : cases) {
        CStateDefinition state;
        state.m_Name = c.name;
        state.m_Desc = std::string(static_cast<size_t>(c.descLength), 'd').c_str();
        state.m_Attrib = c.attrib;
        // Starts with text in it, so the rows that expect an empty message also prove that
        // ValidateState clears it.
        CAXString message("old text");
        // A row without a message is one that must pass.
        EXPECT_EQ(workflow_.ValidateState(&state, message), *c.message == 0) << c.name;
        EXPECT_EQ(Str(message), c.message) << c.name;
    }
    CAXString message;
    // A null state is answered with a refusal and a text.
    EXPECT_FALSE(workflow_.ValidateState(nullptr, message));
    EXPECT_EQ(Str(message), "An attempt to save an invalid workflow object has occurred.");

    // The state itself, and a deleted namesake, do not clash.
    CStateDefinition* fixed = workflow_.FindState(3);
    // Passes the stored object itself, so the uniqueness check must skip the state being
    // validated.
    EXPECT_TRUE(workflow_.ValidateState(fixed, message));
    CStateDefinition other;
    other.m_Name = "Closed";
    workflow_.FindState(4)->m_deleted = 1;
    EXPECT_TRUE(workflow_.ValidateState(&other, message));
}

// Each row breaks one rule, or none where the message is empty. An informational event fails for a
// second result beside 0, for a result other than 0 and for any effect but the unchanged one, with
// the same text each time.
TEST_F(WorkflowTest, EventChecksGiveTheFirstFailingText) {
    const std::string informational =
        "Informational event definitions must only allow <No State Change> as a resulting state and have an "
        "assignment effect of \"Event does not affect the current assignment.\"";
    struct Case {
        const char* name;
        std::vector<int32_t> results;
        uint8_t inform;
        int16_t assignEff;
        int32_t iconPathLength;
        std::string message;
    } cases[] = {
        {"Verify", {4}, 0, kAssignUnchanged, 255, ""},
        {"", {4}, 0, kAssignUnchanged, 0, "Event names must be between 1 and 32 characters."},
        {"Verify", {4}, 0, kAssignUnchanged, 256, "Quick link icon paths must be less than 255 characters."},
        {"Fix",
         {4},
         0,
         kAssignUnchanged,
         0,
         "The name you entered is not unique.  Please enter a unique name."},
        {"Verify",
         {},
         0,
         kAssignUnchanged,
         0,
         "An event must have at least one resulting state selected to be valid."},
        {"Note", {0}, 1, kAssignUnchanged, 0, ""},
        {"Note", {0, 3}, 1, kAssignUnchanged, 0, informational},
        {"Note", {3}, 1, kAssignUnchanged, 0, informational},
        {"Note", {0}, 1, kAssignNew, 0, informational},
    };
    for (const Case& c : cases) {
        CEventDefinition event;
        event.m_Name = c.name;
        for (int32_t r : c.results) event.m_RsltStates.AppendValue(r);
        event.m_Inform = c.inform;
        event.m_AssignEff = c.assignEff;
        event.m_QkLinkIcon = std::string(static_cast<size_t>(c.iconPathLength), 'p').c_str();
        CAXString message;
        EXPECT_EQ(workflow_.ValidateEvent(&event, message), c.message.empty()) << c.message;
        EXPECT_EQ(Str(message), c.message);
    }
    // This event has no resulting state either, so the text shows that the description is checked
    // before the results.
    CEventDefinition longDesc;
    longDesc.m_Name = "Verify";
    longDesc.m_Desc = std::string(256, 'd').c_str();
    CAXString message;
    EXPECT_FALSE(workflow_.ValidateEvent(&longDesc, message));
    EXPECT_EQ(Str(message), "Event descriptionsmust be less than 255 characters.");
}

TEST_F(WorkflowTest, DefaultStateCheck) {
    CAXString message;
    EXPECT_TRUE(workflow_.ValidateDefaultState(message));
    workflow_.ClearDefaultState();
    EXPECT_FALSE(workflow_.ValidateDefaultState(message));
    EXPECT_EQ(Str(message), "You must select a default state before saving the workflow.");
    // An empty workflow has no default state either, yet the text is about missing states: that
    // check comes first.
    CWorkflow empty;
    EXPECT_FALSE(empty.ValidateDefaultState(message));
    EXPECT_EQ(Str(message), "At least one state must exist to save your workflow changes.");
}

TEST_F(WorkflowTest, SoundWorkflowHasNoOrphanWarnings) {
    CAXString message;
    // True means there is nothing to warn about.
    EXPECT_TRUE(workflow_.CheckOrphans(message));
    EXPECT_EQ(Str(message), "");
}

// No event leads to the lone state, but as the default it is not an orphan. Being Open with no
// events allowed, it counts as open ended.
TEST(WorkflowOrphanTest, LoneDefaultStateIsOnlyOpenEnded) {
    CWorkflow workflow;
    WorkflowBuilder(workflow).State(1, "New");
    workflow.SetDefaultState(1);
    CAXString message;
    EXPECT_FALSE(workflow.CheckOrphans(message));
    EXPECT_EQ(Str(message), "\r\nThe following are potential open ended states:\r\nNew\r\n");

    // A Closed state may end the workflow, so the warning goes away.
    workflow.FindState(1)->m_Attrib = kStateClosed;
    message.Empty();
    EXPECT_TRUE(workflow.CheckOrphans(message));
}

// Adds one case for each group to a workflow that has no warnings. Names within a group are joined
// with "and", and an item may be in more than one group: Lost is both orphaned and, as an Open
// state without events, open ended.
TEST_F(WorkflowTest, EveryOrphanGroupInItsOrder) {
    WorkflowBuilder b(workflow_);
    b.State(5, "Lost");          // no event leads here, no events: orphan
    b.State(6, "Island");        // no event leads here, has events: portion
    b.State(7, "Limbo");         // reached, Open, nothing allowed: open ended
    b.Event(16, "Stray", {7});   // allowed nowhere... until Island allows it
    b.Event(17, "Unused", {4});  // allowed nowhere
    b.Event(18, "Unused Too", {4});
    // This makes Stray allowed somewhere and, through it, Limbo reached; without it both would be
    // reported as orphans.
    b.Allow(6, {16});
    // Close has the unchanged assignment effect, so the state can be entered by users who may then
    // not act in it.
    workflow_.FindState(4)->m_OnlyAssign = 1;  // reached by Close, which assigns nobody
    EXPECT_EQ(Orphans(),
              "\r\nThe following are orphaned states:\r\nLost\r\n"
              "\r\nThe following states are orphaned portions of the workflow tree:\r\nIsland\r\n"
              "\r\nThe following are orphaned events:\r\nUnused and Unused Too\r\n"
              "\r\nThe following are potential open ended states:\r\nLost and Limbo\r\n"
              "\r\nThe following states only allow assigned users to enter events but can be reached through "
              "non-assignment events:\r\nClosed\r\n");

    // Inactive and deleted items are passed over.
    workflow_.FindState(5)->m_Active = 0;
    // Only the state is flagged. Its transition entry stays and still allows Stray, so neither
    // Stray nor Limbo turns into an orphan.
    workflow_.FindState(6)->m_deleted = 1;
    workflow_.FindEvent(17)->m_Active = 0;
    workflow_.FindEvent(18)->m_deleted = 1;
    workflow_.FindState(4)->m_OnlyAssign = 0;
    EXPECT_EQ(Orphans(), "\r\nThe following are potential open ended states:\r\nLimbo\r\n");
}

TEST_F(WorkflowTest, ChoiceListsFollowListOrder) {
    CAXDropdownData states;
    AXStateFillOptions options;
    options.withType = true;
    options.noStateChange = true;
    // The first fill does not ask for active states only, so Assigned still counts: four states
    // and the entry for no state change make five.
    workflow_.FindState(2)->m_Active = 0;
    workflow_.FillStates(states, options);
    ASSERT_EQ(states.GetCount(), 5);
    CAXString text;
    int32_t id = 0;
    states.GetAt(3, &id, &text);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(Str(text), "Fixed <Closed>");
    // The entry for no state change comes last, with the id 0.
    states.GetAt(5, &id, &text);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Str(text), "<No State Change>");

    CAXDropdownData active;
    CAdvDynamicArray keep;
    keep.AppendValue(2);
    AXStateFillOptions activeOptions;
    activeOptions.activeOnly = true;
    workflow_.FillStates(active, activeOptions);
    // FindId gives a position from 1, or 0 when the id is not in the list.
    EXPECT_EQ(active.FindId(2), 0);
    // The options hold a pointer, so keep has to live until the fill is done. It brings the
    // inactive Assigned back in its usual second place, between New and Fixed.
    activeOptions.alsoIds = &keep;
    active.Clear();
    workflow_.FillStates(active, activeOptions);
    EXPECT_EQ(active.FindId(2), 2);

    CAXDropdownData events;
    AXEventFillOptions eventOptions;
    // Selects the events that are not informational: four of the five, without Comment.
    eventOptions.informational = 0;
    workflow_.FillEvents(events, eventOptions);
    EXPECT_EQ(events.GetCount(), 4);
    EXPECT_EQ(events.FindId(15), 0);

    // Assign leads nowhere new in this workflow; an assign-in-place event does.
    CAXDropdownData autoStates;
    workflow_.FillAutoAssignStates(autoStates);
    EXPECT_EQ(autoStates.GetCount(), 0);
    // The result 0 lets the event assign without leaving the state, which is what makes a state
    // count for automatic assignment.
    WorkflowBuilder(workflow_).Event(19, "Hand Over", {0}, kAssignNew);
    workflow_.GetTransition(3)->m_EventIDs.AppendValue(19);
    workflow_.FillAutoAssignStates(autoStates);
    ASSERT_EQ(autoStates.GetCount(), 1);
    EXPECT_EQ(autoStates.FindId(3), 1);
    CAXDropdownData assigning;
    // State 3 allows events 13, 14 and 19. Reopen, which clears the assignment, is not counted as
    // assigning, so only 19 is left.
    workflow_.FillAssigningEvents(assigning, 3);
    EXPECT_EQ(assigning.GetCount(), 1);
    EXPECT_EQ(assigning.FindId(19), 1);
}

// Pins the whole output, including line ends and spaces, so a change to the graph's format has to
// be made here too.
TEST(WorkflowGraphTest, SmallWorkflowGivesTheExactText) {
    CWorkflow workflow;
    WorkflowBuilder b(workflow);
    b.State(1, "New");
    b.State(2, "Done", kStateClosed);
    b.Event(11, "Finish", {2});
    b.Event(12, "Reopen", {1});
    // Has no target state of its own, so it is drawn as a loop on the state that allows it.
    b.Event(13, "Touch", {0});
    b.Allow(1, {11, 13});
    b.Allow(2, {12});
    workflow.SetDefaultState(1);
    CAXString text;
    workflow.WriteDotGraph(text);
    // The default state, the Closed state and the rest each get their own node line. Edges follow
    // the states and then their allowed events: into Done is firebrick, the loop on New steelblue,
    // and from Done back to New darkgoldenrod3.
    EXPECT_EQ(
        Str(text),
        "digraph finite_state_machine {\r\n"
        "\tnode [shape = doublecircle, color=springgreen3, fixedsize=true, width=.75, height=.75, "
        "fontsize=10];  \"New\";\r\n"
        "\tnode [shape = doublecircle, color=firebrick, fixedsize=true, width=.75, height=.75, "
        "fontsize=10];  \"Done\";\r\n"
        "\tnode [shape = circle, color=steelblue, fixedsize=true, width=.75, height=.75, fontsize=10];\r\n"
        "\trankdir=LR;\r\n"
        "\t\"New\" -> \"Done\" [label = \"Finish\", fontsize=10, color=firebrick];\r\n"
        "\t\"New\" -> \"New\" [label = \"Touch\", fontsize=10, color=steelblue];\r\n"
        "\t\"Done\" -> \"New\" [label = \"Reopen\", fontsize=10, color=darkgoldenrod3];\r\n"
        "}");

    // Without a default state there is no green node; inactive states draw nothing.
    workflow.ClearDefaultState();
    // With Done inactive, the edges into and out of it must go as well.
    workflow.FindState(2)->m_Active = 0;
    // The same string is used again. That "Done" is no longer found in it also shows that the old
    // text is replaced, not added to.
    workflow.WriteDotGraph(text);
    EXPECT_EQ(Str(text).find("springgreen3"), std::string::npos);
    EXPECT_EQ(Str(text).find("Done"), std::string::npos);
    EXPECT_NE(Str(text).find("\"New\" -> \"New\""), std::string::npos);
}

// Supplies the temporary folder and the Put, PathOf and Slurp helpers used below.
class WorkflowDotTest : public ax::testing::TempFolderTest {};

// Runs the real Graphviz program, so it needs /usr/bin/dot on the machine and fails without it.
TEST_F(WorkflowDotTest, DefaultLikeWorkflowRendersWithDotEvenWithQuotesAndBackslashes) {
    CWorkflow workflow;
    WorkflowBuilder b(workflow);
    b.State(1, "New");
    b.State(2, "Assigned");
    b.State(3, "Fixed", kStateClosed);
    b.State(4, "Say \"no\"", kStateClosed);
    // Ends in a backslash, which would escape the closing quote of the DOT string if it were
    // written as it is.
    b.State(5, "C:\\", kStateOpen);
    b.Event(11, "Assign", {2}, kAssignNew);
    b.Event(12, "Fix", {3});
    b.Event(13, "Reject \"it\"", {4});
    b.Event(14, "Reopen\\", {1, 5});
    b.Informational(15, "Comment");
    b.Event(16, "Re-assign", {0}, kAssignNew);
    b.Allow(1, {11, 13, 16});
    b.Allow(2, {12, 16});
    b.Allow(3, {14});
    b.Allow(4, {14});
    b.Allow(5, {12});
    workflow.SetDefaultState(1);
    CAXString text;
    workflow.WriteDotGraph(text);
    // In the graph text each quote in a name has a backslash before it, and each backslash is
    // doubled.
    EXPECT_NE(Str(text).find("\"Say \\\"no\\\"\""), std::string::npos);
    EXPECT_NE(Str(text).find("\"C:\\\\\""), std::string::npos);

    const std::string input = Put("workflow.dot", Str(text));
    const std::string output = PathOf("workflow.png");
    std::string said;
    // The exit code shows that dot could parse the escaped names; what the program printed is
    // added to a failure.
    ASSERT_EQ(ax::testing::RunProgram({"/usr/bin/dot", "-Tpng", "-o", output, input}, &said), 0) << said;
    const std::string png = Slurp(output);
    // Guards the substr below: a PNG file opens with an eight-byte signature whose second to
    // fourth bytes are the letters "PNG".
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// The full list is the standard parts followed by the optional ones, four and three making seven,
// and not sorted by number.
TEST(WorkflowDefinitionTest, PartListsAndStateTypeNames) {
    CEventDefinition event;
    CAdvDynamicArray all;
    CAdvDynamicArray standard;
    CAdvDynamicArray optional;
    event.FillAllParts(all);
    event.FillStandardParts(standard);
    event.FillOptionalParts(optional);
    CAXString text;
    all.FormatList(text);
    text.Append("|");
    // FormatList adds to the text already there, which lets the three lists be joined with "|" and
    // compared in one go.
    standard.FormatList(text);
    text.Append("|");
    optional.FormatList(text);
    EXPECT_EQ(Str(text), "1,2,3,5,6,4,7|1,2,3,5|6,4,7");
    // AllPartCount has to be kept in step with what FillAllParts adds.
    EXPECT_EQ(event.AllPartCount(), all.GetCount());
    EXPECT_TRUE(event.IsStandardPart(5));
    EXPECT_FALSE(event.IsStandardPart(4));
    EXPECT_FALSE(event.IsEventPart(8));
    EXPECT_STREQ(StateTypeName(2), "Closed");
    // An unknown type gives an empty string and not a null pointer.
    EXPECT_STREQ(StateTypeName(3), "");
}

}  // namespace
