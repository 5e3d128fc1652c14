// Drives the request buffer's typed reads over hostile bytes. The first input
// byte gives the length of an operation script that follows it; the rest is
// the message. Each message is read twice: taken with LoadMessage and written
// raw into a fresh buffer (header bytes included) and read from offset 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/values/ax_array.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_req_buffer.h"
#include "foundation/values/ax_string.h"
#include "foundation/values/ax_string_list.h"

namespace {

// Traps rather than asserts, so a broken rule still stops the run in a build that defines NDEBUG.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads values from in as the script orders and writes what came out to out, which is finally
// reloaded and compared. messageLen is the yardstick for the counts and sizes read: a hostile
// length prefix must not yield more than the message could hold.
void RunScript(CAXReqBuffer& in, const uint8_t* script, size_t scriptLen, uint32_t messageLen) {
    CAXReqBuffer out;
    for (size_t i = 0; i < scriptLen; ++i) {
        const uint8_t op = script[i];
        const uint32_t before = in.GetPosition();
        // The low four bits choose the operation; cases 8 and 10 use the whole byte as their
        // argument too. Op 26, for example, is case 10 and moves to position 26.
        switch (op % 16) {
            case 0: {
                uint8_t v;
                in.ReadByte(v);
                out.WriteByte(v);
                break;
            }
            case 1: out.WriteShort(in.ReadShort()); break;
            case 2: out.WriteInt(in.ReadInt()); break;
            case 3: out.WriteInt64(in.ReadInt64()); break;
            case 4: out.WriteDouble(in.ReadDouble()); break;
            case 5: {
                CAXString s;
                bool ok = in.ReadString(s);
                Check(static_cast<uint32_t>(s.GetLength()) <= messageLen);
                // A failed read must leave the string empty, not half filled.
                Check(ok || s.IsEmpty());
                out.WriteString(s);
                break;
            }
            case 6: {
                CAXStringList list;
                list.ReadFromBuffer(in);
                // Allows one string per four message bytes, so a 40-byte message may give at most
                // 10.
                Check(static_cast<uint32_t>(list.GetCount()) <= messageLen / 4);
                CAXStringList::WriteToBuffer(&list, out);
                break;
            }
            case 7: {
                CAXBuffer target;
                in.ReadCounted(target);
                Check(target.GetSize() <= messageLen);
                out.WriteCounted(target.GetData(), target.GetSize());
                break;
            }
            case 8: {
                uint8_t target[64];
                // Only 8, 24, 40 or 56 can come out here, since op leaves 8 modulo 16; op 88 reads
                // 24 bytes. The 64-byte target therefore cannot overflow.
                in.ReadBytes(target, op % 64);
                out.WriteBytes(target, op % 64);
                break;
            }
            case 9: {
                CAdvDynamicArray ids;
                if (ids.ReadFromBuffer(in)) {
                    Check(ids.GetItemSize() == 2 || ids.GetItemSize() == 4 || ids.GetCount() == 0);
                    CAXString text;
                    ids.FormatList(text);
                    // The parsing array gets the item size of the array read, so that formatting
                    // to text and parsing back must keep the count.
                    CAdvDynamicArray parsed(ids.GetItemSize() == 2 ? 2 : 4);
                    parsed.ParseList(text);
                    Check(parsed.GetCount() == ids.GetCount() || ids.GetItemSize() == 0);
                    ids.WriteToBuffer(out);
                }
                break;
            }
            // Positions run from 10 to 250 and may lie past a short message's end; the checks
            // after the switch still require a position within the length. Moving back lets later
            // operations read the same bytes as another type.
            case 10: in.SetPosition(op); break;
            case 11:
                out.SetFlags(in.GetFlags());
                out.SetType(in.GetType());
                out.SetSequence(in.GetSequence());
                out.SetFormatByte(static_cast<uint8_t>(in.GetFormatByte()));
                break;
            case 12:
                Check(in.Checksum() <= in.GetLength());
                Check(in.Equals(in));
                break;
            case 13: {
                CAXString s;
                in.ReadString(s);
                s.EscapeXml();
                s.Replace("&", "+");
                CAXString other;
                in.ReadString(other);
                // Both comparison results are dropped; the calls run for the faults they might
                // show.
                CompareNatural(s.GetCString(), other.GetCString());
                s.Compare(other, true);
                out.WriteString(s);
                break;
            }
            case 14: {
                CAXDropdownData data;
                if (in.ReadDropdownData(data)) {
                    // Each entry takes at least its id and its string count.
                    Check(static_cast<uint32_t>(data.GetCount()) <= messageLen / 8);
                    CAXDropdownData* copy = data.Clone();
                    Check(copy->GetCount() == data.GetCount());
                    // The clone belongs to the caller.
                    delete copy;
                }
                out.WriteDropdownData(&data);
                break;
            }
            case 15: {
                CAXListboxData* data = in.ReadNewListboxData();
                // Null is a valid outcome, passed on to the writer as it is; a list that was read
                // is deleted here after writing.
                if (data) Check(static_cast<uint32_t>(data->GetCount()) <= messageLen / 10);
                out.WriteListboxData(data);
                delete data;
                break;
            }
        }
        Check(in.GetPosition() <= in.GetLength());
        Check(in.GetLength() <= in.GetSize());
        (void)before;
    }
    // What was written reads back the same.
    CAXReqBuffer copy;
    const uint32_t n = copy.LoadMessage(out.GetData(), out.GetLength());
    // LoadMessage reports the full length only for format byte 'g' and 0 otherwise, and case 11
    // can put another byte there. The contents must match either way.
    Check(n == (out.GetFormatByte() == 'g' ? out.GetLength() : 0));
    Check(copy.Equals(out));
    Check(copy.GetType() == out.GetType());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // Clamped so the script stays inside the input. With 10 bytes and a first byte of 3, the
    // script is 3 bytes and the message 6; with a first byte of 200, the script takes all 9 and
    // the message is empty.
    const size_t scriptLen = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t* script = data + 1;
    const uint8_t* message = data + 1 + scriptLen;
    const uint32_t messageLen = static_cast<uint32_t>(size - 1 - scriptLen);

    CAXReqBuffer loaded;
    const uint32_t taken = loaded.LoadMessage(message, messageLen);
    // Below a header's size nothing may be taken. For longer messages the length is checked
    // instead of the result, which depends on the format byte.
    Check(messageLen < CAXReqBuffer::kHeaderSize ? taken == 0 : loaded.GetLength() == messageLen);
    RunScript(loaded, script, scriptLen, messageLen);

    CAXReqBuffer raw;
    // Starts at 0 so that the message's own bytes fill the header; the second move to 0 makes the
    // script read them from there.
    raw.SetPosition(0);
    raw.WriteBytes(message, messageLen);
    raw.SetPosition(0);
    Check(raw.GetLength() == messageLen);
    RunScript(raw, script, scriptLen, messageLen);
    return 0;
}
