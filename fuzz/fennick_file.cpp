// Feeds the input as a bug-reporter file to the reader: it must read or
// refuse the file, never allocate beyond what the file holds, and an
// attachment's data can never be longer than the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch_file.h"
#include "model/attachment.h"
#include "server/services/mail/fennick_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const FuzzScratchFile scratch("/tmp/ax_fuzz_fennick.XXXXXX");
    const std::string& path = scratch.path;
    if (path.empty()) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    FennickImportContext context(nullptr, FennickImportContext::kClientRequest, -1, "fuzz.fnk");
    FennickBugInfo bug;
    FennickPersonalInfo personal;
    FennickComputerInfo computer;
    std::vector<uint8_t> attachmentData;
    std::unique_ptr<CFileAttachment> attachment;
    const bool read = context.LoadBugInfo(path.c_str(), bug, personal, computer, attachmentData, attachment);
    if (attachmentData.size() > size) std::abort();
    if (!read && (attachment || !attachmentData.empty() || context.GetErrorText().empty())) std::abort();
    return 0;
}
