// An environment variable set (or removed) for the life of a scope, restored
// afterwards: TMPDIR for code that makes temporary files, roots of settings.
// One thread at a time, and no other thread may read the environment meanwhile.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace ax::testing {

class ScopedEnv {
public:
    // Sets name to value; a null value removes the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace ax::testing
