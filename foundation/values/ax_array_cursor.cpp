/*
 * Walks an array by one-based index in either direction while items come and go. Position 0 lies
 * before the first item, and special values mark the end, a removed item and an array that is
 * gone. A live cursor keeps its current index together with the index Next will take. The insert
 * and remove callbacks adjust both, and expect the array's count to be updated already.
 */
#include "foundation/values/ax_array.h"

// LArrayCursor: a position in an LArray that follows inserts and removals.

LArrayCursor::LArrayCursor(LArray& array, int32_t start) : m_array(&array) {
    array.AddCursor(this);
    ResetTo(start);
}

LArrayCursor::~LArrayCursor() {
    // A detached cursor has outlived its array, so m_array must not be touched then.
    if (m_current != kDetached && m_array) m_array->RemoveCursor(this);
}

LArrayCursor* LArrayCursor::Attach(LArray& array, int32_t start) {
    return new LArrayCursor(array, start);
}

void LArrayCursor::Detach(LArrayCursor* cursor) {
    delete cursor;
}

int32_t LArrayCursor::Count() const {
    return m_array ? m_array->GetCount() : 0;
}

void LArrayCursor::RecomputeNext() {
    if (m_current == kPastEnd) {
        m_nextIndex = kPastEnd;
        return;
    }
    // Widened to 64 bits so that adding one cannot overflow. With 5 items, position 5 gives 6,
    // which becomes kPastEnd.
    int64_t next = static_cast<int64_t>(m_current) + 1;
    m_nextIndex = next > Count() ? kPastEnd : static_cast<int32_t>(next);
}

void LArrayCursor::ResetTo(int32_t position) {
    if (m_current == kDetached) return;
    if (position == -1 || position > Count())
        m_current = kPastEnd;
    else
        m_current = position < 0 ? 0 : position;
    RecomputeNext();
}

bool LArrayCursor::Next(void* destination) {
    if (m_current == kDetached) return false;
    // Taking the stored index keeps a loop right after a removal: when item 3 goes, its successor
    // is the new item 3.
    m_current = m_nextIndex;
    if (m_current < 1 || m_current > Count()) m_current = kPastEnd;
    RecomputeNext();
    if (m_current == kPastEnd) return false;
    return destination ? m_array->GetItemAt(m_current, destination) : true;
}

void LArrayCursor::StepBack() {
    if (m_current == kDetached) return;
    const int32_t count = Count();
    // If item 3 of 4 was removed, m_nextIndex is 3 and the step back lands on 2.
    if (m_current == kRemoved)
        m_current = m_nextIndex == kPastEnd ? count : m_nextIndex - 1;
    else if (m_current == kPastEnd)
        m_current = count;
    else if (m_current > 0)
        m_current -= 1;
    if (m_current > count) m_current = count;
    if (m_current < 0) m_current = 0;
    RecomputeNext();
}

bool LArrayCursor::Previous(void* destination) {
    if (m_current == kDetached) return false;
    StepBack();
    if (m_current < 1) return false;
    return destination ? m_array->GetItemAt(m_current, destination) : true;
}

bool LArrayCursor::GetCurrent(void* destination) const {
    if (m_current < 1 || !m_array || !destination) return false;
    return m_array->GetItemAt(m_current, destination);
}

void LArrayCursor::OnItemsInserted(uint32_t n, int32_t index) {
    if (m_current == kDetached) return;
    if (m_current == kRemoved) {
        if (m_nextIndex != kPastEnd && index <= m_nextIndex) m_nextIndex += static_cast<int32_t>(n);
        return;
    }
    // An insertion at the current index pushes that item up, so the cursor moves with it. Position
    // 0 stays put, and items added at the front are still visited.
    if (m_current >= 1 && index <= m_current) m_current += static_cast<int32_t>(n);
    RecomputeNext();
}

void LArrayCursor::OnItemsRemoved(uint32_t n, int32_t index) {
    if (m_current == kDetached || m_current == kPastEnd) return;
    const int64_t lastRemoved = static_cast<int64_t>(index) + n - 1;
    if (m_current == kRemoved) {
        // Keep the pending next item in step with a further removal.
        if (m_nextIndex == kPastEnd || index > m_nextIndex) return;
        if (lastRemoved < m_nextIndex)
            m_nextIndex -= static_cast<int32_t>(n);
        else
            m_nextIndex = index;
        if (m_nextIndex > Count()) m_nextIndex = kPastEnd;
        return;
    }
    if (index > m_current) {
        RecomputeNext();
        return;
    }
    // The range covers the current item. Whatever followed the range has slid down to index, so
    // the next step goes there.
    if (lastRemoved >= m_current) {
        m_current = kRemoved;
        m_nextIndex = index > Count() ? kPastEnd : index;
        return;
    }
    m_current -= static_cast<int32_t>(n);
    RecomputeNext();
}
