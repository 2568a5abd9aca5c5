/*
 * Writes extension packages as nested lists: a package leads to its files and options, and a file
 * to its functions. Each level writes its fixed fields first, then a position list, then the
 * records it points to. Absent packages, files and options leave their slots unfilled, so indices
 * stay stable.
 */
#include "datawin/extension_chunk.h"

namespace {

// An empty text is passed as a null pointer, which keeps "no text" apart from a string field with
// an empty string.
void Text(CDataWinWriter& w, const std::string& text) {
    w.String(text.empty() ? nullptr : text.c_str());
}

void WriteFunction(CDataWinWriter& w, const ExtensionFunctionInfo& function) {
    Text(w, function.name);
    w.I32(function.id);
    w.I32(function.callingConvention);
    w.I32(function.returnKind);
    Text(w, function.externalName);
    // The kinds follow their count directly, with no position list, since each is a single word.
    w.U32(static_cast<uint32_t>(function.argumentKinds.size()));
    for (int32_t kind : function.argumentKinds)
        w.I32(kind);
}

void WriteFile(CDataWinWriter& w, const ExtensionFileInfo& file) {
    Text(w, file.fileName);
    Text(w, file.finalFunction);
    Text(w, file.initFunction);
    w.I32(file.kind);
    // The function list starts right after the file's fixed fields, so unlike a package's two
    // lists it needs no pointer.
    CDataWinWriter::List functions = w.BeginList(static_cast<uint32_t>(file.functions.size()));
    for (const ExtensionFunctionInfo& function : file.functions) {
        w.EntryHere(functions);
        WriteFunction(w, function);
    }
}

void WritePackage(CDataWinWriter& w, const ExtensionPackageInfo& package) {
    Text(w, package.owner);
    Text(w, package.name);
    Text(w, package.thirdText);
    // Both pointers come before either list, and where the options start depends on how much the
    // files take up, so the slots are reserved now and patched when each list begins.
    const uint32_t fileListSlot = w.Slot();
    const uint32_t optionListSlot = w.Slot();

    w.PatchHere(fileListSlot);
    CDataWinWriter::List files = w.BeginList(static_cast<uint32_t>(package.files.size()));
    for (uint32_t i = 0; i < package.files.size(); ++i) {
        if (!package.files[i].present) continue;
        w.SetEntry(files, i, w.Pos());
        WriteFile(w, package.files[i]);
    }

    // Must come after the last file record and just before the option list, because the slot
    // receives the current position.
    w.PatchHere(optionListSlot);
    CDataWinWriter::List options = w.BeginList(static_cast<uint32_t>(package.options.size()));
    for (uint32_t i = 0; i < package.options.size(); ++i) {
        const ExtensionOptionInfo& option = package.options[i];
        if (!option.present) continue;
        w.SetEntry(options, i, w.Pos());
        Text(w, option.name);
        Text(w, option.value);
        w.I32(option.type);
    }
}

} // namespace

void DataWin_WriteExtensions(CDataWinWriter& w, const std::vector<ExtensionPackageInfo>& packages) {
    w.BeginChunk("EXTN");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(packages.size()));
    for (uint32_t i = 0; i < packages.size(); ++i) {
        if (!packages[i].present) continue;
        w.SetEntry(list, i, w.Pos());
        WritePackage(w, packages[i]);
    }
    w.EndChunk();
}
