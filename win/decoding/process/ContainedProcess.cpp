#include "ContainedProcess.h"

#include "Folders.h"
#include "SystemText.h"

#include <sddl.h>

#include <memory>
#include <optional>
#include <vector>

namespace kromatex::win {

namespace {

// This process's environment with `variable` in place of any variable of its name.
std::vector<wchar_t> environmentWith(std::wstring_view variable) {
    const std::wstring_view name = variable.substr(0, variable.find(L'=') + 1);
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        const wchar_t* at = strings;
        while (*at) {
            const std::wstring_view entry(at);
            if (!entry.starts_with(name)) block.insert(block.end(), entry.begin(), entry.end() + 1);
            at += entry.size() + 1;
        }
        FreeEnvironmentStringsW(strings);
    }
    block.insert(block.end(), variable.begin(), variable.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// A copy of this process's token with its privileges dropped, at low integrity, so that the
// child can write nowhere the user can; none where the system cannot make one (and says why in
// the last error).
UniqueHandle lowIntegrityToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own))
        return {};
    const UniqueHandle ownToken(own);
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(ownToken.get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0,
                               nullptr, &restricted))
        return {};
    UniqueHandle token(restricted);
    PSID low = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-16-4096", &low)) return {};  // the low mandatory level
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    const BOOL set = SetTokenInformation(token.get(), TokenIntegrityLevel, &label,
                                         sizeof label + GetLengthSid(low));
    LocalFree(low);
    return set ? std::move(token) : UniqueHandle();
}

// The job: killed when its last handle closes, one process, a memory limit, and no reach into
// the desktop's windows, clipboard, atoms or settings.
std::variant<UniqueHandle, std::wstring> containingJob(std::uint64_t memoryLimit) {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return failedCall(L"CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimit);
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
    ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                             JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                             JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                             JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_EXITWINDOWS;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !SetInformationJobObject(job.get(), JobObjectBasicUIRestrictions, &ui, sizeof ui))
        return failedCall(L"SetInformationJobObject");
    return job;
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const noexcept {
        DeleteProcThreadAttributeList(list);
    }
};

// The attributes of the child's creation: the handles it inherits, and its job where the
// system takes a job at creation (Windows 10 and later).
class CreationAttributes {
  public:
    std::optional<std::wstring> build(std::span<const HANDLE> handles, HANDLE job) {
        handles_.assign(handles.begin(), handles.end());
        job_ = job;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
        memory_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data());
        if (!InitializeProcThreadAttributeList(list, 2, 0, &size))
            return failedCall(L"InitializeProcThreadAttributeList");
        list_.reset(list);
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return failedCall(L"UpdateProcThreadAttribute");
        // Where the system does not know the attribute, the child is put in its job while it is
        // still suspended instead.
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_,
                                  nullptr, nullptr);
        return std::nullopt;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_.get(); }

  private:
    std::vector<HANDLE> handles_;
    HANDLE job_ = nullptr;
    std::vector<std::byte> memory_;
    std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> list_;
};

// The handles are inheritable only while the child is made, so that a process made meanwhile
// elsewhere (with a handle list of its own) never gets them; put back however the creation ends.
class InheritableWhileCreating {
  public:
    explicit InheritableWhileCreating(std::span<const HANDLE> handles) : handles_(handles) {}
    ~InheritableWhileCreating() {
        for (const HANDLE handle : handles_) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    InheritableWhileCreating(const InheritableWhileCreating&) = delete;
    InheritableWhileCreating& operator=(const InheritableWhileCreating&) = delete;
    bool set() const {
        for (const HANDLE handle : handles_)
            if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
                return false;
        return true;
    }

  private:
    std::span<const HANDLE> handles_;
};

}  // namespace

std::variant<ContainedProcess, std::wstring> startContained(std::span<const HANDLE> handles,
                                                            std::wstring_view variable,
                                                            std::uint64_t memoryLimit) {
    auto job = containingJob(memoryLimit);
    if (auto* problem = std::get_if<std::wstring>(&job)) return *problem;
    ContainedProcess child{std::move(std::get<UniqueHandle>(job)), {}, 0};
    CreationAttributes attributes;
    if (auto problem = attributes.build(handles, child.job.get())) return *problem;
    std::vector<wchar_t> environment = environmentWith(variable);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes.list();
    const std::wstring file = programFile();
    std::wstring commandLine = L"\"" + file + L"\"";
    // No console: the decoder writes nothing to one, and one would cost its start.
    const DWORD flags = CREATE_SUSPENDED | DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    // A decoder that could write where the user can is not started: the files it reads are
    // anyone's.
    const UniqueHandle token = lowIntegrityToken();
    if (!token) return failedCall(L"no token of low integrity can be made for it");
    {
        const InheritableWhileCreating inheritable(handles);
        if (!inheritable.set()) return failedCall(L"SetHandleInformation");
        if (!CreateProcessAsUserW(token.get(), file.c_str(), commandLine.data(), nullptr, nullptr,
                                  TRUE, flags, environment.data(), nullptr, &startup.StartupInfo,
                                  &started))
            return failedCall(L"CreateProcessAsUser");
    }
    child.process.reset(started.hProcess);
    child.id = started.dwProcessId;
    const UniqueHandle thread(started.hThread);
    // The child has run no instruction yet: it runs only once it is in its job.
    const auto fail = [&child](const wchar_t* what) {
        const std::wstring problem = failedCall(what);
        TerminateProcess(child.process.get(), 1);
        return problem;
    };
    BOOL inJob = FALSE;
    if (!IsProcessInJob(child.process.get(), child.job.get(), &inJob))
        return fail(L"IsProcessInJob");
    if (!inJob && !AssignProcessToJobObject(child.job.get(), child.process.get()))
        return fail(L"AssignProcessToJobObject");
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) return fail(L"ResumeThread");
    return child;
}

}  // namespace kromatex::win
