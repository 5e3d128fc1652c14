// Recording doubles of the client's services (client/shell/services): every
// message box, prompt, chooser, help page, sound and progress text is kept in
// order so a test asserts the exact texts, and each answer comes from a
// script the test sets up (the box's default answer when the script is
// empty). RecordingServices installs itself for its lifetime and puts the
// previous services back. One thread at a time.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/services/client_services.h"

namespace ax::testing {

class RecordingServices : public ax::client::MessageBoxes,
                          public ax::client::FileChoosers,
                          public ax::client::HelpPages,
                          public ax::client::Sounds,
                          public ax::client::ProgressWindows,
                          public ax::client::FileOpener {
public:
    struct Box {
        std::string text;
        uint32_t type = 0;
        std::string helpTopic;
        // Empty for a box of the client's own caption.
        std::string caption;
    };

    RecordingServices() {
        previous_ =
            ax::client::InstallClientServices(ax::client::ServiceSet{this, this, this, this, this, this});
    }
    ~RecordingServices() override { ax::client::InstallClientServices(previous_); }
    RecordingServices(const RecordingServices&) = delete;
    RecordingServices& operator=(const RecordingServices&) = delete;

    // --- scripts
    void AnswerNext(int answer) { answers_.push_back(answer); }
    // Each prompt takes the next password; with none left the prompt is cancelled.
    void NextNewPassword(const std::string& password) { passwords_.push_back(password); }
    void NextOpenChoice(std::vector<std::string> paths) { openChoices_.push_back(std::move(paths)); }
    // filter: the index of the filter the user had chosen.
    void NextSaveChoice(const std::string& path, size_t filter = 0) {
        saveChoices_.push_back(path);
        saveFilters_.push_back(filter);
    }

    // --- what happened
    std::vector<Box> boxes;
    int passwordPrompts = 0;
    std::vector<ax::client::FileChoice> choosers;
    std::vector<std::string> helpTopics;
    int sounds = 0;
    int asterisks = 0;
    int warnings = 0;
    // Every text shown, in order, with "<close>" for each closed window (a
    // stoppable window's first text is marked "<stoppable> ").
    std::vector<std::string> progress;
    std::vector<std::string> opened;

    // The texts of the boxes shown, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Box& b : boxes) texts.push_back(b.text);
        return texts;
    }

    // --- the services
    int Show(const std::string& text, uint32_t type, const std::string& helpTopic) override {
        boxes.push_back(Box{text, type, helpTopic, {}});
        if (answers_.empty()) return ax::client::DefaultAnswer(type);
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    int ShowCaptioned(const std::string& caption, const std::string& text, uint32_t type) override {
        const int answer = Show(text, type, {});
        boxes.back().caption = caption;
        return answer;
    }
    bool AskNewPassword(std::string* password) override {
        ++passwordPrompts;
        if (passwords_.empty()) return false;
        *password = passwords_.front();
        passwords_.pop_front();
        return true;
    }
    bool ChooseToOpen(const ax::client::FileChoice& choice, std::vector<std::string>* paths) override {
        choosers.push_back(choice);
        if (openChoices_.empty()) return false;
        *paths = openChoices_.front();
        openChoices_.pop_front();
        return true;
    }
    bool ChooseToSave(const ax::client::FileChoice& choice, std::string* path) override {
        return ChooseToSaveFiltered(choice, path, nullptr);
    }
    bool ChooseToSaveFiltered(const ax::client::FileChoice& choice, std::string* path,
                              size_t* filter) override {
        choosers.push_back(choice);
        if (saveChoices_.empty()) return false;
        *path = saveChoices_.front();
        saveChoices_.pop_front();
        if (filter != nullptr) *filter = saveFilters_.front();
        saveFilters_.pop_front();
        return true;
    }
    void ShowTopic(const std::string& topic) override { helpTopics.push_back(topic); }
    void ShowIndex() override { helpTopics.push_back("<index>"); }
    void PlayAssignmentSound() override { ++sounds; }
    void PlayAsterisk() override { ++asterisks; }
    void PlayWarning() override { ++warnings; }
    void Show(const std::string& text) override { progress.push_back(text); }
    void ShowStoppable(const std::string& text) override { progress.push_back("<stoppable> " + text); }
    void SetText(const std::string& text) override { progress.push_back(text); }
    void Close() override { progress.push_back("<close>"); }
    bool Open(const std::string& path, std::string*) override {
        opened.push_back(path);
        return true;
    }
    bool CanOpen(const std::string&, std::string* why) override {
        if (!programForEveryType && why != nullptr) *why = "no program";
        return programForEveryType;
    }
    // Whether the desktop has a program for every type of file (CanOpen).
    bool programForEveryType = true;

private:
    ax::client::ServiceSet previous_;
    std::deque<int> answers_;
    std::deque<std::string> passwords_;
    std::deque<std::vector<std::string>> openChoices_;
    std::deque<std::string> saveChoices_;
    std::deque<size_t> saveFilters_;
};

// Recorded boxes in whose event loop a timer comes round, as a real box's
// loop runs the main window's timers: duringBox runs inside each box, after
// it was recorded.
class TimerDuringBoxes : public RecordingServices {
public:
    std::function<void()> duringBox;
    int Show(const std::string& text, uint32_t type, const std::string& topic) override {
        const int answer = RecordingServices::Show(text, type, topic);
        if (duringBox) duringBox();
        return answer;
    }
};

}  // namespace ax::testing
