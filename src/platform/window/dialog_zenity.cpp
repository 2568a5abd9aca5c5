// The zenity command lines of the dialogs and the answers read from zenity's exit status and output.
#include "platform/window/dialog.h"

namespace {

// Each text is one argument of its own, "--option=value", so no text can pass for an option.
std::string Option(const char* name, const std::string& value) {
    return std::string("--") + name + "=" + value;
}

// The entry dialog reads its prompt with mnemonics ('_' marks the next letter) and backslash escapes,
// and has no --no-markup: both are doubled so that the prompt shows as written.
std::string EntryPrompt(const std::string& text) {
    // The result can grow to twice the reserved size: "a_b\c" becomes "a__b\\c".
    std::string prompt;
    prompt.reserve(text.size());
    for (const char c : text) {
        if (c == '_' || c == '\\') prompt += c;
        prompt += c;
    }
    return prompt;
}

// Takes off one '\n' at most, the one zenity prints after its answer. Spaces and earlier line ends
// belong to what the user typed and stay.
std::string WithoutLineEnd(std::string output) {
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The filter's description and pattern pairs; the patterns of one pair are split by ';'.
std::vector<std::string> FilterOptions(const std::string& filter) {
    // "Images|*.png;*.jpg" gives the single option "--file-filter=Images | *.png *.jpg", since
    // zenity splits patterns at spaces. An empty filter yields one empty part, which has no
    // partner, and so no options.
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the size itself, so a filter ending in '|' still gets its empty last
    // part; substr accepts a start equal to the length.
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> options;
    // Steps by whole pairs; a description left without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        options.push_back(Option("file-filter", parts[i] + " | " + patterns));
    }
    return options;
}

} // namespace

// Takes what follows the first '.' after the first '|', up to the next '|' or ';':
// "Images|*.png;*.jpg" gives "png". Without a bar, or without a dot after it, the answer is empty
// and PlatformDialog_SavePath adds nothing.
std::string PlatformDialog_DefaultExtension(const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return "";
    const size_t dot = filter.find('.', bar + 1);
    if (dot == std::string::npos) return "";
    const size_t end = filter.find_first_of("|;", dot + 1);
    return filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

// Adds the filter's first extension to a name typed without one; a name that already has a dot is
// kept, whatever follows the dot.
std::string PlatformDialog_SavePath(const std::string& filter, const std::string& chosen) {
    const std::string extension = PlatformDialog_DefaultExtension(filter);
    const size_t slash = chosen.rfind('/');
    // The search starts at the last '/', so a dot in a folder's name does not count: "/a.b/save"
    // with "png" becomes "/a.b/save.png".
    if (extension.empty() || chosen.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos)
        return chosen;
    return chosen + "." + extension;
}

// Shows only the part after the last '/'. Markup is off because a file name may hold '&' or '<'.
std::vector<std::string> PlatformDialog_ZenityOverwriteArguments(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return {"zenity", "--question", "--no-markup", Option("title", "Confirm Save As"),
            Option("text", name + " already exists.\nDo you want to replace it?")};
}

// The program's name comes first, as an argument vector needs it. A login takes two dialogs: this
// one asks for the user name, and PlatformDialog_ZenityPasswordArguments builds the second.
std::vector<std::string> PlatformDialog_ZenityArguments(const DialogRequest& request) {
    switch (request.kind) {
    case DIALOG_INPUT:
        return {"zenity", "--entry", Option("title", request.title),
                Option("text", EntryPrompt(request.message)), Option("entry-text", request.text)};
    case DIALOG_QUESTION:
        return {"zenity", "--question", "--no-markup", Option("title", request.title),
                Option("text", request.message)};
    case DIALOG_MESSAGE:
        return {"zenity", "--info", "--no-markup", Option("title", request.title),
                Option("text", request.message)};
    case DIALOG_LOGIN:
        return {"zenity", "--entry", Option("title", request.title), Option("text", "Username"),
                Option("entry-text", request.text)};
    }
    // Reached only by a kind outside the cases; the empty list holds no program to run.
    return {};
}

std::vector<std::string> PlatformDialog_ZenityPasswordArguments(const DialogRequest& request) {
    return {"zenity", "--password", Option("title", request.title)};
}

std::vector<std::string> PlatformDialog_ZenityFileArguments(const FileDialogRequest& request) {
    // Options are added only for what the request gives, so zenity's own defaults hold for the
    // rest.
    std::vector<std::string> arguments = {"zenity", "--file-selection"};
    if (request.save) arguments.push_back("--save");
    if (request.title) arguments.push_back(Option("title", *request.title));
    // Folder and default name join into one path: "/home/saves" and "game.sav" give
    // "/home/saves/game.sav". With no name the path ends in '/', which makes zenity open that
    // folder instead of selecting it in its parent.
    std::string start = request.folder && !request.folder->empty() ? *request.folder : "";
    if (!start.empty() && start.back() != '/') start += '/';
    start += request.defaultName;
    if (!start.empty()) arguments.push_back(Option("filename", start));
    for (std::string& option : FilterOptions(request.filter))
        arguments.push_back(std::move(option));
    return arguments;
}

// Exit status 0 means the dialog was accepted. The output is read only then, so a cancelled entry
// carries no text.
DialogAnswer PlatformDialog_ZenityAnswer(DialogKind kind, int exitStatus, const std::string& output) {
    DialogAnswer answer;
    switch (kind) {
    case DIALOG_INPUT:
    case DIALOG_LOGIN: // the user-name step
        answer.ok = exitStatus == 0;
        if (answer.ok) answer.text = WithoutLineEnd(output);
        break;
    case DIALOG_QUESTION:
        answer.ok = exitStatus == 0;
        break;
    case DIALOG_MESSAGE:
        answer.ok = true; // the message has OK alone, however it was closed
        break;
    }
    return answer;
}

DialogAnswer PlatformDialog_ZenityLoginAnswer(const DialogAnswer& name, int exitStatus,
                                              const std::string& output) {
    DialogAnswer answer;
    // Both steps must have been accepted; after a cancel at either one, neither the name nor the
    // password is passed on.
    answer.ok = name.ok && exitStatus == 0;
    if (!answer.ok) return answer;
    answer.text = name.text;
    answer.password = WithoutLineEnd(output);
    return answer;
}
