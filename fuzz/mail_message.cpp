// Feeds the input as a fetched mail to the import's decoders (uuencode, MIME
// through GMime, plain): every mail is taken one way or another, without a
// project behind it, and nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/services/mail/importing_email.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CAXImportingEmail import(nullptr);
    import.ProcessMessage(text.c_str(), static_cast<int32_t>(text.size()));
    return 0;
}
