#pragma once

// UserDialogs answered from a script, recording every question put to the user.

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/user_dialogs.h"

namespace mirelt::test {

struct DialogCall {
    std::string kind;  // "open_file", "input_box", "ask_yes_no", "message_box"
    std::string text;  // filter, prompt, question or message
    std::string title;
    std::string default_answer;  // open_file: start name; input_box: default
    std::string start_dir;       // open_file
};

class ScriptedDialogs : public UserDialogs {
  public:
    // Answers, used in order; a question without a scripted answer fails the test.
    std::deque<std::string> file_answers;
    std::deque<std::string> input_answers;
    std::deque<bool> yes_no_answers;
    std::vector<DialogCall> calls;

    std::string open_file(const std::string& filter, const std::string& start_name,
                          const std::string& start_dir) override {
        calls.push_back({"open_file", filter, "", start_name, start_dir});
        return next(file_answers, "open_file");
    }
    std::string input_box(const std::string& prompt, const std::string& title,
                          const std::string& default_answer) override {
        calls.push_back({"input_box", prompt, title, default_answer, ""});
        return next(input_answers, "input_box");
    }
    bool ask_yes_no(const std::string& text, const std::string& title) override {
        calls.push_back({"ask_yes_no", text, title, "", ""});
        return next(yes_no_answers, "ask_yes_no");
    }
    void message_box(const std::string& text) override {
        calls.push_back({"message_box", text, kApplicationTitle, "", ""});
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const auto& c : calls) k.push_back(c.kind);
        return k;
    }

  private:
    template <typename T>
    static T next(std::deque<T>& answers, const char* kind) {
        if (answers.empty()) throw std::logic_error(std::string("unscripted ") + kind);
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace mirelt::test
