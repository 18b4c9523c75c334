#!/usr/bin/env bash
# Runs the Windows converter under Wine beside the native one, as a user
# would, and checks that both leave the same things behind.
# Usage: windows_end_to_end_test.sh <dekluno> <dekluno.exe> <source dir>
set -uo pipefail

native=$(realpath "$1")
exe=$(realpath "$2")
src=$(realpath "$3")
work=$(mktemp -d /tmp/dekluno-wine-XXXXXX)
failures=0

# One throw-away Wine prefix, headless.
. "$src/testing/wine_prefix.sh"
wineserver -p  # kept up between the runs below
drive_c="$WINEPREFIX/drive_c"
cp -r "$src/examples/opz-prefix/drive_c/OPZ" "$drive_c/"
settings=$(find "$drive_c/OPZ" -iname settings.xml)
xml_folder=$(find "$drive_c/OPZ" -maxdepth 1 -iname xml)

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The declaration's path: what it may hold, and what the box says of the rest.
. "$src/testing/named_path_cases.sh"

# The Windows path of a Linux path, through Wine's drive Z:.
windows_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# The program's manifest: Wine reads it from the program and loads the
# Common Controls 6 it asks for. Windows refuses to start a program whose
# manifest it cannot parse; Wine only logs that, so the log is read: the
# lines of the thread that loaded the program's manifest.
mkdir -p "$work/manifest"
(cd "$work/manifest" && WINEDEBUG=+actctx wine "$exe" >/dev/null 2>"$work/manifest/log")
exe_name=$(basename "$exe")
actctx=$(awk -v name="\\\\$exe_name\"" '
  /get_manifest_in_module/ && index($0, name) { thread = substr($0, 1, 5) }
  thread != "" && substr($0, 1, 5) == thread' "$work/manifest/log")
if [[ -z $actctx ]]; then
  fail "manifest: Wine did not look for the program's manifest"
elif grep -q 'failed to parse manifest' <<<"$actctx"; then
  fail "manifest: Wine cannot parse the program's manifest: $(grep 'err:actctx' <<<"$actctx")"
elif ! grep -q 'lookup_assembly looking for name=L"Microsoft.Windows.Common-Controls" version=6.0.0.0' <<<"$actctx"; then
  fail "manifest: the program's manifest does not bring in Common Controls 6"
fi

# The declaration without its two fill dates, which read the clock.
masked() {
  LC_ALL=C sed -e 's#<D_FILL>[^<]*</D_FILL>#<D_FILL/>#' -e 's#<HFILL>[^<]*</HFILL>#<HFILL/>#' "$1"
}

# same_declaration <label> <file>: the file is the example's declaration.
same_declaration() {
  if [[ ! -s "$2" ]]; then
    fail "$1: no declaration at $2"
  elif ! cmp -s <(masked "$2") <(masked "$reference"); then
    fail "$1: $2 differs from the native program's declaration"
  fi
}

# Every file in the case folder and under C:\OPZ, but the runs' own streams.
files_in() {
  find "$1" "$drive_c/OPZ" -type f ! -name 'std*' | sort
}

# Those files with the digests of their bytes.
files_and_bytes_in() {
  files_in "$1" | while IFS= read -r file; do sha256sum "$file"; done
}

# A Windows program that runs another as a user's desktop would, for the
# checks: it holds a file open meanwhile where told to, as another program
# would, and writes the title and text of each message box the program
# shows to a log, "<title>\t<text>\0" in UTF-8, answering it with OK. Under
# Wine without a display a box shows nothing anyone can read, and Wine's own
# log of the call cuts its text short; so the runner, as the program's
# debugger, stops it at MessageBoxW and reads the text itself.
# Given "@<ms>[|<from>|<to>]" for the file to hold, it holds the file the
# program first puts on disk (its temporary file, as it closes it) for <ms>
# milliseconds, sharing it with nobody, as a scanner that opens each file
# just written would; and at that moment, after the program's checks and
# before its save, copies <from> over <to>, as another program that writes
# the declaration's path meanwhile would. The runner, as the debugger, stops
# the program at its first FlushFileBuffers and takes a handle of its own
# to the file. Given "<call>@<ms>[|<file>]", it stops the program at its
# first call of kernel32's <call> and holds <file>, or where none is given
# the file the call's first argument names, for <ms> milliseconds, opened
# for reading with the share mode given, as another program that opens a
# file at that moment would; it writes "held <path>" to its standard error.
# Usage: winrun.exe <box log> <file to hold, or -, or @..., or <call>@...> <share mode> <program> [args...]
# Built for the converter's kind of Windows.
winrun="$work/winrun.exe"
case $(file -b "$exe") in
  PE32+*) winrun_cc=x86_64-w64-mingw32-gcc ;;
  *) winrun_cc=i686-w64-mingw32-gcc ;;
esac
cat >"$work/winrun.c" <<'EOF'
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t* box_log;

// The hold of the program's own file, or of a file at a call of the
// program's: how long, what is copied where as it begins, the handle while
// it lasts and when it ends.
static DWORD hold_ms;
// The call it begins at; for a call named, the file held (NULL: the one the
// call's first argument names) and the share mode it is opened with.
static const wchar_t* hold_call = L"FlushFileBuffers";
static int hold_at_named_call;
static const wchar_t* hold_path;
static DWORD hold_share;
static const wchar_t* copy_from;
static const wchar_t* copy_to;
static HANDLE own_file_held = INVALID_HANDLE_VALUE;
static ULONGLONG hold_ends;
// Where the call the hold begins at begins in the program, and its first
// byte there.
static ULONG_PTR flush_stop;
static unsigned char flush_byte;

// The NUL-ended UTF-16 text at `at` in the process `process`, as UTF-8.
static int ReadText(HANDLE process, ULONG_PTR at, char* utf8, int size) {
  static wchar_t text[16384];
  int n = 0;
  while (n + 1 < 16384 &&
         ReadProcessMemory(process, (void*)(at + n * sizeof(wchar_t)), &text[n],
                           sizeof(wchar_t), NULL) &&
         text[n] != 0)
    ++n;
  return WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, size, NULL, NULL);
}

// Opens the thread `thread_id`, stopped at a breakpoint, with its registers
// in `context`.
static HANDLE StoppedThread(DWORD thread_id, CONTEXT* context) {
  HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE,
                             thread_id);
  context->ContextFlags = CONTEXT_FULL;
  GetThreadContext(thread, context);
  return thread;
}

// Logs the box the thread `thread_id`, stopped at the start of MessageBoxW,
// is about to show, and returns from the call as if OK had been pressed.
static void AnswerBox(HANDLE process, DWORD thread_id) {
  CONTEXT context;
  HANDLE thread = StoppedThread(thread_id, &context);
  ULONG_PTR text, title, back;
#ifdef _WIN64
  text = context.Rdx;
  title = context.R8;
  ReadProcessMemory(process, (void*)context.Rsp, &back, sizeof back, NULL);
  context.Rip = back;
  context.Rsp += sizeof back;
  context.Rax = IDOK;
#else
  DWORD stack[5];
  ReadProcessMemory(process, (void*)context.Esp, stack, sizeof stack, NULL);
  back = stack[0];
  text = stack[2];
  title = stack[3];
  context.Eip = back;
  context.Esp += sizeof stack;  // the return address and four arguments
  context.Eax = IDOK;
#endif
  SetThreadContext(thread, &context);
  CloseHandle(thread);
  static char entry[3 * 16384 * 2 + 2];
  int n = ReadText(process, title, entry, 3 * 16384);
  entry[n++] = '\t';
  n += ReadText(process, text, entry + n, 3 * 16384);
  entry[n++] = '\0';
  HANDLE log = CreateFileW(box_log, FILE_APPEND_DATA, FILE_SHARE_READ, NULL,
                           OPEN_ALWAYS, 0, NULL);
  DWORD written;
  WriteFile(log, entry, n, &written, NULL);
  CloseHandle(log);
}

// The thread `thread_id`, stopped at the start of FlushFileBuffers, is about
// to put its file on disk and close it: the runner takes a handle of its own
// to the file and goes on with the call as it was. At a call named, it opens
// the file to hold instead.
static void HoldOwnFile(HANDLE process, DWORD thread_id) {
  CONTEXT context;
  HANDLE thread = StoppedThread(thread_id, &context);
  HANDLE file;
#ifdef _WIN64
  file = (HANDLE)context.Rcx;
  context.Rip = flush_stop;
#else
  DWORD argument;
  ReadProcessMemory(process, (void*)(context.Esp + 4), &argument, sizeof argument, NULL);
  file = (HANDLE)(ULONG_PTR)argument;
  context.Eip = flush_stop;
#endif
  WriteProcessMemory(process, (void*)flush_stop, &flush_byte, 1, NULL);
  FlushInstructionCache(process, (void*)flush_stop, 1);
  SetThreadContext(thread, &context);
  CloseHandle(thread);
  if (hold_at_named_call) {
    static wchar_t named[32768];
    const wchar_t* path = hold_path;
    if (!path) {
      int n = 0;
      while (n + 1 < 32768 &&
             ReadProcessMemory(process, (void*)((ULONG_PTR)file + n * sizeof(wchar_t)),
                               &named[n], sizeof(wchar_t), NULL) &&
             named[n] != 0)
        ++n;
      named[n] = 0;
      path = named;
    }
    own_file_held = CreateFileW(path, GENERIC_READ, hold_share, NULL, OPEN_EXISTING, 0, NULL);
    if (own_file_held != INVALID_HANDLE_VALUE)
      hold_ends = GetTickCount64() + hold_ms;
    static char line[3 * 32768 + 16] = "held ";
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, line + 5, 3 * 32768, NULL, NULL);
    if (own_file_held == INVALID_HANDLE_VALUE)
      n = 0;
    if (n > 0) {
      line[5 + n - 1] = '\n';
      DWORD written;
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, 5 + n, &written, NULL);
    }
    return;
  }
  if (hold_ms > 0 &&
      DuplicateHandle(process, file, GetCurrentProcess(), &own_file_held, 0, FALSE,
                      DUPLICATE_SAME_ACCESS))
    hold_ends = GetTickCount64() + hold_ms;
  if (copy_from)
    CopyFileW(copy_from, copy_to, FALSE);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 5)
    return 100;
  box_log = argv[1];
  HANDLE held = INVALID_HANDLE_VALUE;
  wchar_t* at = wcschr(argv[2], L'@');
  const int hold_own = at != NULL;
  if (at && at != argv[2]) {
    *at = 0;
    hold_call = argv[2];
    hold_at_named_call = 1;
    hold_ms = (DWORD)_wtoi(at + 1);
    hold_share = (DWORD)_wtoi(argv[3]);
    wchar_t* file = wcschr(at + 1, L'|');
    if (file)
      hold_path = file + 1;
  } else if (hold_own) {
    hold_ms = (DWORD)_wtoi(argv[2] + 1);
    wchar_t* from = wcschr(argv[2], L'|');
    wchar_t* to = from ? wcschr(from + 1, L'|') : NULL;
    if (to) {
      *to = 0;
      copy_from = from + 1;
      copy_to = to + 1;
    }
  } else if (wcscmp(argv[2], L"-") != 0) {
    held = CreateFileW(argv[2], GENERIC_READ, (DWORD)_wtoi(argv[3]), NULL,
                       OPEN_EXISTING, 0, NULL);
    if (held == INVALID_HANDLE_VALUE)
      return 101;
  }
  static wchar_t line[32768];
  for (int i = 4; i < argc; ++i) {
    wcscat(line, L"\"");
    wcscat(line, argv[i]);
    wcscat(line, i + 1 < argc ? L"\" " : L"\"");
  }
  STARTUPINFOW start = {0};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child;
  // Wine has been seen to fail a start once in a while: each failure is
  // written to the standard error, and the start tried again a few times.
  for (int tries = 1;; ++tries) {
    if (CreateProcessW(NULL, line, NULL, NULL, TRUE, DEBUG_ONLY_THIS_PROCESS,
                       NULL, NULL, &start, &child))
      break;
    char failed[64];
    DWORD written;
    int n = sprintf(failed, "runner: CreateProcessW failed: error %lu\n",
                    (unsigned long)GetLastError());
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), failed, (DWORD)n, &written, NULL);
    if (tries == 5)
      return 102;
    Sleep(200);
  }
  // MessageBoxW lies at the same offset in the program's user32 as in ours.
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  ULONG_PTR offset = (ULONG_PTR)GetProcAddress(user32, "MessageBoxW") -
                     (ULONG_PTR)user32;
  ULONG_PTR stop = 0;
  // So does the call the hold begins at in the module that has it
  // (kernelbase under Wine, where kernel32 hands the call on).
  char call_name[256];
  WideCharToMultiByte(CP_ACP, 0, hold_call, -1, call_name, sizeof call_name, NULL, NULL);
  ULONG_PTR flush = (ULONG_PTR)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), call_name);
  if (hold_own && !flush)
    return 105;
  HMODULE flush_module;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     (LPCWSTR)flush, &flush_module);
  ULONG_PTR flush_offset = flush - (ULONG_PTR)flush_module;
  wchar_t flush_path[MAX_PATH];
  GetModuleFileNameW(flush_module, flush_path, MAX_PATH);
  const wchar_t* flush_name = wcsrchr(flush_path, L'\\');
  flush_name = flush_name ? flush_name : flush_path;
  DWORD status = 103;
  for (;;) {
    DEBUG_EVENT event;
    DWORD wait = INFINITE;
    if (own_file_held != INVALID_HANDLE_VALUE) {
      ULONGLONG now = GetTickCount64();
      wait = now >= hold_ends ? 0 : (DWORD)(hold_ends - now);
    }
    if (!WaitForDebugEvent(&event, wait)) {
      if (own_file_held == INVALID_HANDLE_VALUE)
        return 104;
      CloseHandle(own_file_held);
      own_file_held = INVALID_HANDLE_VALUE;
      continue;
    }
    DWORD answer = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT: {
        wchar_t name[MAX_PATH] = L"";
        if (event.u.LoadDll.hFile) {
          GetFinalPathNameByHandleW(event.u.LoadDll.hFile, name, MAX_PATH, 0);
          CloseHandle(event.u.LoadDll.hFile);
        }
        size_t length = wcslen(name);
        size_t flush_length = wcslen(flush_name);
        if (hold_own && !flush_stop && length >= flush_length &&
            _wcsicmp(name + length - flush_length, flush_name) == 0) {
          flush_stop = (ULONG_PTR)event.u.LoadDll.lpBaseOfDll + flush_offset;
          const unsigned char breakpoint = 0xCC;
          ReadProcessMemory(child.hProcess, (void*)flush_stop, &flush_byte, 1, NULL);
          WriteProcessMemory(child.hProcess, (void*)flush_stop, &breakpoint, 1, NULL);
          FlushInstructionCache(child.hProcess, (void*)flush_stop, 1);
        }
        if (!stop && length >= 11 && _wcsicmp(name + length - 11, L"\\user32.dll") == 0) {
          stop = (ULONG_PTR)event.u.LoadDll.lpBaseOfDll + offset;
          const unsigned char breakpoint = 0xCC;
          WriteProcessMemory(child.hProcess, (void*)stop, &breakpoint, 1, NULL);
          FlushInstructionCache(child.hProcess, (void*)stop, 1);
        }
        break;
      }
      case EXCEPTION_DEBUG_EVENT:
        if (event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          ULONG_PTR at = (ULONG_PTR)event.u.Exception.ExceptionRecord.ExceptionAddress;
          if (at == stop)
            AnswerBox(child.hProcess, event.dwThreadId);
          else if (flush_stop && at == flush_stop)
            HoldOwnFile(child.hProcess, event.dwThreadId);
        } else {
          answer = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        status = event.u.ExitProcess.dwExitCode;
        break;
    }
    if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
      break;
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
  }
  if (held != INVALID_HANDLE_VALUE)
    CloseHandle(held);
  if (own_file_held != INVALID_HANDLE_VALUE)
    CloseHandle(own_file_held);
  return (int)status;
}
EOF
if ! "$winrun_cc" -municode -O1 -o "$winrun" "$work/winrun.c" 2>"$work/winrun.log"; then
  echo "FAIL: the runner for the Windows program does not build: $(cat "$work/winrun.log")" >&2
  exit 1
fi

# What `run` holds open while the Windows program runs: (<file> <share mode>),
# or nothing.
holding=()
# How many seconds `run` gives the Windows program, where it may hang (status
# 124 past them); no limit when empty.
run_limit=
# Set where the run may leave a file of the save's own, which the row checks.
may_leave=

# run <dir> <native|windows> <expected status> [args...]: runs one program in
# <dir>; its standard output must stay empty. The Windows program's message
# boxes go to <dir>/stdbox.
run() {
  local dir=$1 which=$2 expected=$3
  shift 3
  mkdir -p "$dir"
  if [[ $which == native ]]; then
    (cd "$dir" && "$native" "$@" >"$dir/stdout" 2>"$dir/stderr")
  else
    rm -f "$dir/stdbox"
    (cd "$dir" && ${run_limit:+timeout "$run_limit"} wine "$winrun" "$(windows_path "$dir/stdbox")" "${holding[0]:--}" "${holding[1]:-0}" \
       "$(windows_path "$exe")" "$@" >"$dir/stdout" 2>"$dir/stderr")
  fi
  local status=$?
  [[ $status -eq $expected ]] ||
    fail "$dir: exit status $status, expected $expected $(grep '^runner:' "$dir/stderr" | tr '\n' ' ')"
  [[ ! -s "$dir/stdout" ]] || fail "$dir: standard output is not empty"
  # Nothing the save made stays, in the folder of the run or the default one.
  [[ -n $may_leave || -z $(find "$dir" "$xml_folder" -name '.dekluno-*') ]] ||
    fail "$dir: a file of the save's was left: $(find "$dir" "$xml_folder" -name '.dekluno-*')"
}

# The message boxes the last Windows run in <dir> showed.
boxes_shown() {
  cat "$1/stdbox" 2>/dev/null
}

# expect_save_box <dir> <Windows path> <reason>: the last Windows run in <dir>
# showed one box, the failed save's, naming the full path and the reason.
expect_save_box() {
  if ! cmp -s <(boxes_shown "$1") \
       <(printf 'Ошибка\tНе могу сохранить декларацию:\r\n%s\r\n%s\0' "$2" "$3"); then
    fail "$1: the box is not the failed save's for $2 ($3): $(boxes_shown "$1" | tr '\0\r' '\n ')"
  fi
}

# expect_box <dir> <title> <line>...: the last Windows run in <dir> showed
# one box, with that title and those lines.
expect_box() {
  local dir=$1 title=$2 text=$3 line
  shift 3
  for line; do text+=$'\r\n'"$line"; done
  cmp -s <(boxes_shown "$dir") <(printf '%s\t%s\0' "$title" "$text") ||
    fail "$dir: the box is not \"$title: $text\": $(boxes_shown "$dir" | tr '\0\r' '\n ')"
}

# new_case <name>: a folder per program, each with the example report.
new_case() {
  for which in native windows; do
    mkdir -p "$work/$1/$which"
    cp "$src/examples/report.dbf" "$work/$1/$which/report.dbf"
  done
}

# The example report, read-only, converts to the same bytes from both
# programs and stays as it was.
new_case example
chmod a-w "$work"/example/*/report.dbf
before=$(sha256sum <"$src/examples/report.dbf")
run "$work/example/native" native 0 report.dbf out.xml
reference="$work/example/native/out.xml"
[[ -s $reference ]] || { echo "FAIL: the native program wrote no declaration" >&2; exit 1; }
run "$work/example/windows" windows 0 report.dbf out.xml
same_declaration example "$work/example/windows/out.xml"
cmp -s <(masked "$work/example/windows/out.xml") <(masked "$src/examples/report.expected.xml") ||
  fail "example: the declaration differs from examples/report.expected.xml"
for which in native windows; do
  [[ $(sha256sum <"$work/example/$which/report.dbf") == "$before" ]] || fail "example: the $which program changed the report"
done

# Cyrillic names, absolute paths: whatever the ANSI code page, they work.
new_case cyrillic
for which in native windows; do
  mkdir -p "$work/cyrillic/$which/Звіти"
  mv "$work/cyrillic/$which/report.dbf" "$work/cyrillic/$which/Звіти/звіт 1ДФ.dbf"
done
dir="$work/cyrillic/native/Звіти"
run "$dir" native 0 "$dir/звіт 1ДФ.dbf" "$dir/декларація.xml"
same_declaration cyrillic "$dir/декларація.xml"
dir="$work/cyrillic/windows/Звіти"
run "$dir" windows 0 "$(windows_path "$dir/звіт 1ДФ.dbf")" "$(windows_path "$dir/декларація.xml")"
same_declaration cyrillic "$dir/декларація.xml"

# An existing declaration is replaced whatever its extension; a third
# argument changes nothing.
new_case replace
for which in native windows; do
  printf '<DECLAR>old declaration</DECLAR>\r\n%.0s' {1..3000} >"$work/replace/$which/out.txt"
  run "$work/replace/$which" $which 0 report.dbf out.txt extra
  same_declaration replace "$work/replace/$which/out.txt"
done

# An output at the root of a drive (Windows only).
new_case drive-root
run "$work/drive-root/windows" windows 0 report.dbf 'C:\declaration.xml'
same_declaration drive-root "$drive_c/declaration.xml"
[[ -z $(find "$drive_c" -maxdepth 1 -name '.dekluno-*') ]] || fail "drive-root: a temporary file was left"
rm -f "$drive_c/declaration.xml"

# Without an output path the declaration goes to C:\opz\xml\ under the
# clock's name.
new_case default-path
for which in native windows; do
  run "$work/default-path/$which" $which 0 report.dbf
  produced=$(find "$drive_c" -iname '20[0-9][0-9]_[01][0-9]_[0-3][0-9]_[0-2][0-9][0-5][0-9][0-5][0-9].xml')
  if [[ $(echo "$produced" | grep -c .) -ne 1 || $(dirname "$produced") != "$xml_folder" ]]; then
    fail "default-path: the $which program left not one declaration in C:\\opz\\xml: $produced"
  else
    same_declaration default-path "$produced"
  fi
  rm -f $produced
done

# The default names of this second and the thirty after it are taken, by
# earlier runs of those seconds: the declaration takes the first free name
# after them and leaves the older ones as they are.
new_case default-taken
for which in native windows; do
  start=$(date +%s)
  for ((i = 0; i <= 30; i++)); do
    echo "older declaration $i" >"$xml_folder/$(date -d "@$((start + i))" +%Y_%m_%d_%H%M%S).xml"
  done
  taken=$(cd "$xml_folder" && sha256sum ./*.xml)
  run "$work/default-taken/$which" $which 0 report.dbf
  elapsed=$(($(date +%s) - start))
  [[ $(cd "$xml_folder" && sha256sum $(echo "$taken" | awk '{print $2}')) == "$taken" ]] ||
    fail "default-taken: the $which program changed an older declaration"
  produced=$(comm -13 <(echo "$taken" | awk '{print $2}' | sed 's#^\./##' | sort) \
                      <(cd "$xml_folder" && ls ./*.xml | sed 's#^\./##' | sort))
  if [[ $(echo "$produced" | grep -c .) -ne 1 ]]; then
    fail "default-taken: the $which program left not one new declaration: $produced"
  else
    same_declaration default-taken "$xml_folder/$produced"
    # Saved within the taken seconds, it has the first name after them.
    if ((elapsed < 30)); then
      [[ $produced == $(date -d "@$((start + 31))" +%Y_%m_%d_%H%M%S).xml ]] ||
        fail "default-taken: the $which program chose $produced"
    fi
  fi
  rm -f "$xml_folder"/*.xml
done

# A named file is replaced, keeping its attributes (hidden here); a read-only
# one is not replaced. Wine's unix link leads to the file it points to, and
# stays a link.
new_case attributes
dir="$work/attributes/windows"
echo "$older" >"$drive_c/hidden.xml"
wine attrib +h 'C:\hidden.xml' >/dev/null 2>&1
[[ $(wine attrib 'C:\hidden.xml' 2>/dev/null | cut -c1-12) == *H* ]] ||
  fail "attributes: Wine's attrib could not make the file hidden"
run "$dir" windows 0 report.dbf 'C:\hidden.xml'
same_declaration attributes "$drive_c/hidden.xml"
[[ $(wine attrib 'C:\hidden.xml' 2>/dev/null | cut -c1-12) == *H* ]] ||
  fail "attributes: the replaced file is no longer hidden: $(wine attrib 'C:\hidden.xml' 2>&1)"
rm -f "$drive_c/hidden.xml"
echo "$older" >"$dir/read-only.xml"
chmod a-w "$dir/read-only.xml"
run "$dir" windows 3 report.dbf read-only.xml
[[ $(cat "$dir/read-only.xml") == "$older" ]] ||
  fail "attributes: the read-only file was replaced"
mkdir "$dir/real"
echo "$older" >"$dir/real/decl.xml"
ln -s real/decl.xml "$dir/link.xml"
run "$dir" windows 0 report.dbf link.xml
[[ -L "$dir/link.xml" ]] || fail "links: the link was replaced by a file"
same_declaration links "$dir/real/decl.xml"

# What a path given as the second argument may hold (see
# testing/named_path_cases.sh), and a file another program holds without
# sharing it, which cannot be read.
new_case named-path
dir="$work/named-path/windows"
for row in "${named_path_cases[@]}" "held.xml:$unreadable_reason"; do
  name=${row%%:*} expected=${row#*:}
  target="$dir/$name"
  make_named_target "$name" "$target"
  [[ $name == held.xml ]] && holding=(held.xml 0)
  before=$(identity "$target")
  if [[ $expected == replaced ]]; then
    run "$dir" windows 0 report.dbf "$name"
    same_declaration "named-path $name" "$target"
  else
    run "$dir" windows 3 report.dbf "$name"
    expect_save_box "$dir" "$(windows_path "$target")" "$expected"
    [[ $(identity "$target") == "$before" ]] || fail "named-path: $name changed"
  fi
  holding=()
  rm -f "$target"
done

# The paths that end with a box (usage, settings, report) or without one
# (no output folder) write nothing.
# nothing_written <name> <expected status> [args...]
nothing_written() {
  local name=$1 expected=$2
  shift 2
  new_case "$name"
  for which in native windows; do
    local dir="$work/$name/$which"
    local before_files
    before_files=$(files_and_bytes_in "$dir")
    run "$dir" $which "$expected" "$@"
    [[ $(files_and_bytes_in "$dir") == "$before_files" ]] || fail "$name: the $which program wrote a file"
  done
}

nothing_written usage 0
nothing_written missing-report 1 none.dbf out.xml
nothing_written no-folder 3 report.dbf missing/out.xml
for which in native windows; do
  grep -qF "Abnormal program termination" "$work/no-folder/$which/stderr" ||
    fail "no-folder: the $which program's standard error lacks the message: $(cat "$work/no-folder/$which/stderr")"
  [[ ! -e "$work/no-folder/$which/missing" ]] || fail "no-folder: the $which program made the folder"
done
expect_save_box "$work/no-folder/windows" \
  "$(windows_path "$work/no-folder/windows/missing/out.xml")" "Папка не существует."
# A second report named as the output: a declaration never replaces a table.
for which in native windows; do
  mkdir -p "$work/two-reports/$which"
  cp "$src/examples/report.dbf" "$work/two-reports/$which/other.dbf"
done
nothing_written two-reports 3 report.dbf other.dbf
expect_save_box "$work/two-reports/windows" \
  "$(windows_path "$work/two-reports/windows/other.dbf")" "$dbf_table_reason"
# An output path that names a folder: the save fails and leaves no trace.
mkdir -p "$work"/output-is-folder/{native,windows}/out.xml
nothing_written output-is-folder 3 report.dbf out.xml
expect_save_box "$work/output-is-folder/windows" \
  "$(windows_path "$work/output-is-folder/windows/out.xml")" "$not_a_file_reason"
mv "$settings" "$work/settings.xml"
nothing_written no-settings 1 report.dbf out.xml
mv "$work/settings.xml" "$settings"

# The Windows program keeps its command line: its usage names dekluno.exe.
expect_box "$work/usage/windows" "DEKLUNO 1.12" \
  "Утилита формирования XML-файла с отчетом 1ДФ" "по созданному ранее DBF-отчету." \
  "Формат вызова:" "   dekluno.exe rep.dbf rep.xml" ""

# Tables that cannot make a true declaration: the box names the report by
# its Windows path and tells what is wrong; status 1, nothing written.
. "$src/testing/reports.sh"
while IFS='~' read -r name fields records expected title lines how; do
  dir="$work/refused/$name"
  mkdir -p "$dir"
  make_case_report "$dir/report.dbf" "$fields" "$records" "$how"
  before=$(files_and_bytes_in "$dir")
  run "$dir" windows "$expected" report.dbf out.xml
  if ((expected == 0)); then
    [[ -s "$dir/out.xml" ]] || fail "refused: $name gave no declaration"
    if [[ $title == =* ]] && ! cmp -s <(masked "$dir/out.xml") <(masked "$work/refused/${title#=}/out.xml"); then
      fail "refused: $name's declaration differs from ${title#=}'s"
    fi
    continue
  fi
  [[ $(files_and_bytes_in "$dir") == "$before" ]] || fail "refused: $name wrote a file"
  IFS='^' read -r -a box <<<"$lines"
  expect_box "$dir" "$title" "${box[0]}" "$(windows_path "$dir/report.dbf")" "${box[@]:1}"
done < <(refused_reports)

# Reports as the DBF writers people have make them: the same declaration,
# or the same box, as on Linux.
. "$src/testing/writers/cases.sh"
while IFS='~' read -r file _ expected title lines; do
  [[ -n $file ]] || continue
  dir="$work/writers/${file%.dbf}"
  mkdir -p "$dir"
  cp "$src/testing/writers/$file" "$dir/report.dbf"
  run "$dir" windows "$expected" report.dbf out.xml
  if ((expected == 0)); then
    cmp -s <(masked "$dir/out.xml") <(masked "$src/testing/writers/report.expected.xml") ||
      fail "writers: $file does not give testing/writers/report.expected.xml"
    continue
  fi
  IFS='^' read -r -a box <<<"$lines"
  expect_box "$dir" "$title" "${box[0]}" "$(windows_path "$dir/report.dbf")" "${box[@]:1}"
done < <(writer_reports)

# A report that cannot be read or is no table: the fatal box names it and
# tells why. The accounting program that made it may still hold it open.
new_case fatal
dir="$work/fatal/windows"
printf 'PERIOD;RIK;NP;TIN\r\n3;2013;1;2987654321\r\n' >"$dir/text.dbf"
head -c 1000 "$src/examples/report.dbf" >"$dir/cut.dbf"
mkdir "$dir/folder.dbf"
before=$(files_and_bytes_in "$dir")
for case in "none.dbf:Файл не найден." "text.dbf:Файл не является таблицей DBF." \
  "cut.dbf:Таблица DBF повреждена: размер файла не совпадает с ее заголовком." \
  "folder.dbf:По этому пути находится папка или устройство, а не файл." \
  "report.dbf:Файл открыт в другой программе. Закройте ее и попробуйте снова."; do
  report=${case%%:*}
  [[ $report == report.dbf ]] && holding=(report.dbf 0)
  run "$dir" windows 1 "$report" out.xml
  holding=()
  expect_box "$dir" "Fatal error" "Can't open DBF file!" "$(windows_path "$dir/$report")" "${case#*:}"
done
[[ $(files_and_bytes_in "$dir") == "$before" ]] || fail "fatal: a file was written"

# OPZ's files missing or held open: the box keeps its text and names the
# file, and why it cannot be read. A program that only reads them (OPZ
# itself, a scanner, a backup) does not keep the run from reading them too.
new_case opz-files
dir="$work/opz-files/windows"
directory=$(find "$drive_c/OPZ" -iname spr_sti.xml)
mv "$settings" "$work/settings.xml"
run "$dir" windows 1 report.dbf out.xml
expect_box "$dir" "Ошибка" 'Файл конфигурации C:\OPZ\spr\SETTINGS.XML не найден.'
mv "$work/settings.xml" "$settings"
holding=('C:\OPZ\spr\SETTINGS.XML' 0)
run "$dir" windows 1 report.dbf out.xml
holding=()
expect_box "$dir" "Ошибка" "Не могу загрузить настройки." 'C:\OPZ\spr\SETTINGS.XML' \
  "Файл открыт в другой программе. Закройте ее и попробуйте снова."
for file in 'C:\OPZ\spr\SETTINGS.XML' 'C:\OPZ\spr\spr_sti.xml'; do
  holding=("$file" 1)
  run "$dir" windows 0 report.dbf out.xml
  holding=()
  same_declaration "opz-files, $file read by another program" "$dir/out.xml"
  rm -f "$dir/out.xml"
done
mv "$directory" "$work/spr_sti.xml"
run "$dir" windows 1 report.dbf out.xml
expect_box "$dir" "Ошибка" "Не могу загрузить список ДПИ." 'C:\OPZ\spr\spr_sti.xml' "Файл не найден."
mv "$work/spr_sti.xml" "$directory"
[[ ! -e "$dir/out.xml" ]] || fail "opz-files: a declaration was written"

# OPZ's settings named as the output, by their own path and in other letter
# case: they stay as they are.
new_case opz-settings
before=$(files_and_bytes_in "$work/opz-settings")
run "$work/opz-settings/native" native 3 report.dbf "$settings"
for path in 'C:\OPZ\spr\SETTINGS.XML' 'c:\opz\SPR\settings.xml'; do
  run "$work/opz-settings/windows" windows 3 report.dbf "$path"
  expect_save_box "$work/opz-settings/windows" "$path" "По этому пути находится файл OPZ."
done
[[ $(files_and_bytes_in "$work/opz-settings") == "$before" ]] || fail "opz-settings: a file was written"

# A link whose end is missing stays a link: the declaration goes where it
# points, as on Linux. Where the folder it points into is missing, nothing
# is written.
new_case dangling
for which in native windows; do
  dir="$work/dangling/$which"
  mkdir "$dir/real"
  ln -s real/decl.xml "$dir/link.xml"
  ln -s nowhere/decl.xml "$dir/lost.xml"
  run "$dir" $which 0 report.dbf link.xml
  [[ -L "$dir/link.xml" && $(readlink "$dir/link.xml") == real/decl.xml ]] ||
    fail "dangling: the $which program replaced the link"
  same_declaration dangling "$dir/real/decl.xml"
  [[ $(ls -A "$dir/real") == decl.xml ]] || fail "dangling: the $which program left $(ls -A "$dir/real")"
  run "$dir" $which 3 report.dbf lost.xml
  [[ -L "$dir/lost.xml" && ! -e "$dir/nowhere" ]] || fail "dangling: the $which program changed the link to a missing folder"
done
expect_save_box "$work/dangling/windows" "$(windows_path "$work/dangling/windows/lost.xml")" \
  "Папка не существует."

# Links that go round in a loop: nothing is written, the links stay.
new_case link-loop
for which in native windows; do
  dir="$work/link-loop/$which"
  ln -s loop-b.xml "$dir/loop-a.xml"
  ln -s loop-a.xml "$dir/loop-b.xml"
  run "$dir" $which 3 report.dbf loop-a.xml
  [[ $(readlink "$dir/loop-a.xml") == loop-b.xml && $(readlink "$dir/loop-b.xml") == loop-a.xml ]] ||
    fail "link-loop: the $which program changed the links"
done
expect_save_box "$work/link-loop/windows" "$(windows_path "$work/link-loop/windows/loop-a.xml")" \
  "Символические ссылки в пути замыкаются в круг."

# Names Windows does not take as files: a name it refuses, which the box
# tells in the system's own words (Wine's, here), and the names of devices.
new_case windows-names
dir="$work/windows-names/windows"
before=$(files_and_bytes_in "$dir")
run "$dir" windows 3 report.dbf 'bad?.xml'
expect_save_box "$dir" "$(windows_path "$dir/bad?.xml")" "Invalid name."
for device in 'NUL:\\.\NUL' 'con:\\.\con' 'sub\aux.xml:\\.\aux'; do
  run "$dir" windows 3 report.dbf "${device%%:*}"
  expect_save_box "$dir" "${device#*:}" "По этому пути находится папка или устройство, а не файл."
done
[[ $(files_and_bytes_in "$dir") == "$before" ]] || fail "windows-names: a file was written"

# Devices in every form, as the report and as the declaration: refused
# before any call opens them, since opening one is already an act (a pipe's
# server sees a client and may hand it what it keeps for another, a port is
# taken). A pipe server of this run's own counts its clients and must see
# none but the runner's, which shows that it counts; Wine's trace of the
# calls that open files (WINEDEBUG=+file) shows that no device was opened
# by any other name either. Wine has no shares: "\\localhost\pipe\..."
# opens nothing there, on any build.
pipe_name="dekluno-test-$$"
cat >"$work/pipeserver.c" <<'EOF'
#include <windows.h>
#include <string.h>
#include <wchar.h>

// Appends `line` to the file `log`.
static void Log(const wchar_t* log, const char* line) {
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, NULL,
                            OPEN_ALWAYS, 0, NULL);
  DWORD written;
  WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
  CloseHandle(file);
}

// Serves the pipe \\.\pipe\<name>, one instance listening at a time, until
// the file <stop> appears; makes the file <log> once the pipe is there and
// adds a line to it for each client that connects.
// Usage: pipeserver.exe <name> <log> <stop>
int wmain(int argc, wchar_t** argv) {
  if (argc < 4)
    return 100;
  static wchar_t name[1024] = L"\\\\.\\pipe\\";
  wcscat(name, argv[1]);
  OVERLAPPED overlapped = {0};
  overlapped.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
  for (int ready = 0;; ready = 1) {
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE)
      return 101;
    if (!ready)
      CloseHandle(CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              CREATE_ALWAYS, 0, NULL));
    ResetEvent(overlapped.hEvent);
    BOOL connected = ConnectNamedPipe(pipe, &overlapped);
    DWORD error = GetLastError();
    if (!connected && error == ERROR_IO_PENDING) {
      while (WaitForSingleObject(overlapped.hEvent, 50) == WAIT_TIMEOUT) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) {
          CancelIo(pipe);
          CloseHandle(pipe);
          return 0;
        }
      }
      DWORD ignored;
      connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
    } else if (!connected && error == ERROR_PIPE_CONNECTED) {
      connected = TRUE;
    }
    if (connected)
      Log(argv[2], "a client connected\n");
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
  }
}
EOF
new_case devices
dir="$work/devices/windows"
if ! "$winrun_cc" -municode -O1 -o "$work/pipeserver.exe" "$work/pipeserver.c" 2>"$work/pipeserver.log"; then
  fail "devices: the pipe server does not build: $(cat "$work/pipeserver.log")"
else
  clients="$work/devices/clients"
  wine "$work/pipeserver.exe" "$pipe_name" "$(windows_path "$clients")" \
    "$(windows_path "$work/devices/stop")" >/dev/null 2>&1 &
  server=$!
  for _ in {1..600}; do
    [[ -e $clients ]] && break
    sleep 0.1
  done
  # The runner connects as it takes the pipe for the file to hold.
  holding=("\\\\.\\pipe\\$pipe_name" 0)
  run "$dir" windows 0
  holding=()
  sleep 0.5
  [[ $(grep -c . "$clients" 2>/dev/null) == 1 ]] ||
    fail "devices: the pipe server did not count the runner's client: $(cat "$clients" 2>&1)"
  # Whether Wine's trace names the files the program opens: it must name
  # the report.
  WINEDEBUG=+file run "$dir" windows 0 report.dbf out.xml
  traced=1
  grep -qE 'trace:file:NtCreateFile .*name=L".*report\.dbf"' "$dir/stderr" || {
    traced=0
    echo "SKIP: devices: Wine's trace does not name the files the program opens; only the pipe server and the boxes tell" >&2
  }
  rm -f "$dir/out.xml"
  before=$(files_and_bytes_in "$dir")
  not_a_file="По этому пути находится папка или устройство, а не файл."
  # A program that opens the pipe may wait on it for good.
  run_limit=60
  # <form>~<as the box shows it>~<the device's last name, as the trace has it>
  for row in "\\\\.\\pipe\\$pipe_name~\\\\.\\pipe\\$pipe_name~$pipe_name" \
    "\\\\?\\pipe\\$pipe_name~\\\\?\\pipe\\$pipe_name~$pipe_name" \
    "\\\\?\\GLOBALROOT\\Device\\NamedPipe\\$pipe_name~\\\\?\\GLOBALROOT\\Device\\NamedPipe\\$pipe_name~$pipe_name" \
    "//./pipe/$pipe_name~\\\\.\\pipe\\$pipe_name~$pipe_name" \
    "//?/pipe/$pipe_name~\\\\?\\pipe\\$pipe_name~$pipe_name" \
    "\\\\localhost\\pipe\\$pipe_name~\\\\localhost\\pipe\\$pipe_name~$pipe_name" \
    'NUL~\\.\NUL~NUL' 'nul.txt~\\.\nul~NUL' 'C:\x\COM1~\\.\COM1~COM1' 'com1.xml~\\.\com1~COM1' \
    '\\?\NUL~\\?\NUL~NUL' '\\?\COM1~\\?\COM1~COM1'; do
    IFS='~' read -r form shown device <<<"$row"
    for as in report declaration; do
      if [[ $as == report ]]; then
        WINEDEBUG=+file run "$dir" windows 1 "$form" out.xml
        expect_box "$dir" "Fatal error" "Can't open DBF file!" "$shown" "$not_a_file"
      else
        WINEDEBUG=+file run "$dir" windows 3 report.dbf "$form"
        expect_save_box "$dir" "$shown" "$not_a_file"
      fi
      if ((traced)); then
        opened=$(grep -iE "trace:file:(NtCreateFile|NtOpenFile|NtQueryAttributesFile|NtQueryFullAttributesFile) .*[\\\\]$device\"" "$dir/stderr" || true)
        [[ -z $opened ]] || fail "devices: $form as the $as was opened: $opened"
      fi
    done
  done
  run_limit=
  touch "$work/devices/stop"
  for _ in {1..600}; do
    kill -0 $server 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $server 2>/dev/null && fail "devices: the pipe server did not stop" && kill $server
  wait $server 2>/dev/null
  [[ $(grep -c . "$clients") == 1 ]] ||
    fail "devices: the pipe server saw $(($(grep -c . "$clients") - 1)) client(s) of the program"
  [[ $(files_and_bytes_in "$dir") == "$before" ]] || fail "devices: a file was written: $(ls -A "$dir")"
fi

# A target another program holds open, sharing it with nobody (so that it
# cannot even be read to be checked) or only for reading and writing, is
# refused with that reason and nothing is left beside it (Wine's
# ReplaceFileW, given no backup name, leaves an empty rfXXXX.tmp there). One
# that shares removal too is replaced.
new_case held
dir="$work/held/windows"
for row in "0:$unreadable_reason" "3:Файл открыт в другой программе."; do
  share=${row%%:*}
  echo "$older" >"$dir/held.xml"
  holding=(held.xml $share)
  run "$dir" windows 3 report.dbf held.xml
  holding=()
  [[ $(cat "$dir/held.xml") == "$older" ]] || fail "held: the file held with share mode $share was replaced"
  [[ $(cd "$dir" && ls -A | grep -v '^std') == $'held.xml\nreport.dbf' ]] ||
    fail "held: files were left beside the target: $(cd "$dir" && ls -A)"
  expect_save_box "$dir" "$(windows_path "$dir/held.xml")" "${row#*:}"
done
holding=(held.xml 7)
run "$dir" windows 0 report.dbf held.xml
holding=()
same_declaration held "$dir/held.xml"
[[ $(cd "$dir" && ls -A | grep -v '^std') == $'held.xml\nreport.dbf' ]] ||
  fail "held: files were left beside the replaced target: $(cd "$dir" && ls -A)"

# A program that opens each file just written (an antivirus, an indexer)
# holds the program's temporary file, sharing it with nobody, from the
# moment it is closed: a short hold is waited for, at a new name, over an
# earlier declaration and in the default folder. A hold past the wait ends
# with the box that names the temporary file's holder, not the declaration's
# file; the earlier declaration stays, and the temporary file goes once the
# holder lets go (the box is answered at once here; the program removes the
# file after it).
temporary_held_reason="Временный файл декларации открыт в другой программе (например, в антивирусе). Запустите программу снова."
new_case scanner
dir="$work/scanner/windows"
for name in new.xml old.xml; do
  for row in "@300:0" "@5000:3"; do
    [[ $name == old.xml ]] && echo "$older" >"$dir/old.xml"
    holding=("${row%%:*}" 0)
    run "$dir" windows "${row#*:}" report.dbf $name
    holding=()
    if [[ ${row#*:} == 0 ]]; then
      same_declaration "scanner $name" "$dir/$name"
    else
      expect_save_box "$dir" "$(windows_path "$dir/$name")" "$temporary_held_reason"
      if [[ $name == old.xml ]]; then
        [[ $(cat "$dir/old.xml") == "$older" ]] || fail "scanner: the earlier declaration changed"
      fi
    fi
    [[ $(cd "$dir" && ls -A | grep -v '^std' | tr '\n' ' ') == "$([[ $name == old.xml || ${row#*:} == 0 ]] && echo "$name ")report.dbf " ]] ||
      fail "scanner: $name (hold ${row%%:*}) left $(cd "$dir" && ls -A)"
    rm -f "$dir/$name"
  done
done
holding=("@300" 0)
run "$dir" windows 0 report.dbf
holding=()
produced=$(find "$xml_folder" -name '*.xml')
[[ $(echo "$produced" | grep -c .) -eq 1 ]] || fail "scanner: not one declaration in C:\\opz\\xml: $produced"
rm -f "$xml_folder"/*.xml

# Another program opens a file of the save's at another moment, sharing
# reading and writing only: the old declaration's backup as the program
# removes it, the old declaration as the save is about to replace it (an
# indexer, a preview pane), and the new declaration as the program removes
# its temporary name after linking the file under the free name (Wine's
# path). A short hold is waited out: status 0, the declaration in place and
# nothing of the save's left. A hold past every wait leaves the file, and a
# box names it.
new_case holds
dir="$work/holds/windows"
# <name>~<an earlier declaration there: 1>~<what is held, as the hold form
# gives it>~<a pattern of the path the runner held>
for row in "old.xml~1~DeleteFileW@300~[\\]\.dekluno-[0-9a-f]{8}\.bak\$" \
  "old.xml~1~FlushFileBuffers@300|$(windows_path "$dir/old.xml")~[\\]old\.xml\$" \
  "new.xml~~DeleteFileW@3000|$(windows_path "$dir/new.xml")~[\\]new\.xml\$"; do
  IFS='~' read -r name earlier hold held <<<"$row"
  [[ -n $earlier ]] && echo "$older" >"$dir/$name"
  holding=("$hold" 3)
  run "$dir" windows 0 report.dbf "$name"
  holding=()
  grep -qE "^held .*$held" "$dir/stderr" ||
    fail "holds: $hold: the runner held $(grep '^held ' "$dir/stderr" || echo nothing)"
  same_declaration "holds $hold" "$dir/$name"
  [[ ! -s "$dir/stdbox" ]] || fail "holds: $hold: a box: $(boxes_shown "$dir" | tr '\0\r' '\n ')"
  [[ $(cd "$dir" && ls -A | grep -v '^std' | tr '\n' ' ') == "$name report.dbf " ]] ||
    fail "holds: $hold left $(cd "$dir" && ls -A)"
  rm -f "$dir/$name" "$dir"/.dekluno-*
done
# The backup held past every wait: the declaration is in place (status 0),
# and a box names the backup, which holds the old declaration.
echo "$older" >"$dir/old.xml"
holding=("DeleteFileW@20000" 3)
may_leave=1
run "$dir" windows 0 report.dbf old.xml
may_leave=
holding=()
same_declaration "holds past every wait" "$dir/old.xml"
left=$(find "$dir" -name '.dekluno-*')
if [[ $left != "$dir"/.dekluno-????????.bak || $(cat "$left") != "$older" ]]; then
  fail "holds: past every wait, not the old declaration's backup left: $left"
else
  expect_box "$dir" "DEKLUNO 1.12" "Не могу удалить служебный файл программы:" \
    "$(windows_path "$left")" "Он открыт в другой программе (например, в антивирусе). Этот файл можно удалить."
fi
rm -f "$dir/old.xml" "$left"

# What takes the path after the run's checks and before the save stays as
# it is, and the box says what it is: a file that appears at a path that was
# free, an earlier declaration that another program rewrites in place with a
# table meanwhile.
new_case changed
dir="$work/changed/windows"
printf 'Зарплата\r\n' >"$dir/notes.txt"
cp "$src/examples/report.dbf" "$dir/table.dbf"
echo "$older" >"$dir/old.xml"
for row in "new.xml:notes.txt:$not_declaration_reason" "old.xml:table.dbf:$dbf_table_reason"; do
  IFS=: read -r name from reason <<<"$row"
  holding=("@0|$(windows_path "$dir/$from")|$(windows_path "$dir/$name")" 0)
  run "$dir" windows 3 report.dbf $name
  holding=()
  expect_save_box "$dir" "$(windows_path "$dir/$name")" "$reason"
  cmp -s "$dir/$from" "$dir/$name" || fail "changed: $name, which became $from meanwhile, was replaced"
done

# A stream of a file ("out.xml:s"; on NTFS, "report.dbf:s" is a part of the
# report itself) is no file of its own: refused before anything is touched.
# Wine makes a file of that name, so only the refusal shows here.
new_case streams
dir="$work/streams/windows"
before=$(files_and_bytes_in "$dir")
for name in out.xml:s report.dbf:s; do
  run "$dir" windows 3 report.dbf "$name"
  expect_save_box "$dir" "$(windows_path "$dir/$name")" \
    "Двоеточие в имени файла: Windows понимает такое имя как поток внутри файла, а не как файл. Уберите двоеточие из имени."
done
[[ $(files_and_bytes_in "$dir") == "$before" ]] || fail "streams: a file was written: $(ls -A "$dir")"

# A path that holds nothing gets the declaration as the first file of that
# name: nothing is made there and removed again before (which a sync client
# or a watcher would take for a file). The folder is watched meanwhile.
new_case first-file
dir="$work/first-file/windows"
inotifywait -m -e create,delete,moved_to,moved_from --format '%e %f' "$dir" \
  >"$work/first-file/events" 2>"$work/first-file/watching" &
watcher=$!
for _ in {1..600}; do
  grep -qs 'Watches established' "$work/first-file/watching" && break
  sleep 0.1
done
run "$dir" windows 0 report.dbf new.xml
# The run has ended, so every event is queued: the watcher has written them
# all once it has written the one that gives the declaration its name.
for _ in {1..600}; do
  grep -qsE '^(CREATE|MOVED_TO) new\.xml$' "$work/first-file/events" && break
  sleep 0.1
done
sleep 0.2
kill $watcher
wait $watcher 2>/dev/null
events=$(grep -v -e ' \.dekluno-' -e ' std' "$work/first-file/events" | tr '\n' ';')
[[ $events == "CREATE new.xml;" || $events == "MOVED_TO new.xml;" ]] ||
  fail "first-file: the folder saw $events"
same_declaration first-file "$dir/new.xml"

# A file the user may remove but not write, as an access list can have it,
# is refused before anything changes; the folder's rights alone would let the
# replacement through. Wine keeps no access lists, so the file is root's, in
# a folder of another user's, who runs the program with a Wine prefix of its
# own. Only root can set that up.
if ((EUID == 0)); then
  other="$work/other-user"
  user=65534:65534  # nobody
  mkdir -p "$other/case"
  cp "$exe" "$winrun" "$other/"
  chmod a+rx "$work"
  as_other() {
    setpriv --reuid="${user%:*}" --regid="${user#*:}" --clear-groups \
      env HOME="$other" WINEPREFIX="$other/prefix" "$@"
  }
  chown -R "$user" "$other"
  if ! as_other wineboot -i >"$work/other-wineboot.log" 2>&1; then
    fail "other-user: wineboot could not make a Wine prefix: $(cat "$work/other-wineboot.log")"
  else
    cp -r "$src/examples/opz-prefix/drive_c/OPZ" "$other/prefix/drive_c/"
    cp "$src/examples/report.dbf" "$other/case/"
    chown -R "$user" "$other/prefix/drive_c/OPZ" "$other/case"
    echo "$older" >"$other/case/root.xml"
    (cd "$other/case" && as_other wine "$(windows_path "$other/$(basename "$winrun")")" \
       "$(windows_path "$other/case/stdbox")" - 0 "$(windows_path "$other/$(basename "$exe")")" \
       report.dbf root.xml >"$other/case/stdout" 2>"$other/case/stderr")
    status=$?
    [[ $status -eq 3 ]] || fail "other-user: exit status $status, expected 3"
    [[ $(cat "$other/case/root.xml") == "$older" && $(stat -c %U "$other/case/root.xml") == root ]] ||
      fail "other-user: the file the user may not write was replaced"
    [[ -z $(find "$other/case" -name '.dekluno-*') ]] || fail "other-user: a temporary file was left"
    expect_save_box "$other/case" "$(windows_path "$other/case/root.xml")" "Нет прав на запись."
    as_other wineserver -k 2>/dev/null
  fi
fi

# Paths past MAX_PATH: a report and a declaration whose Windows paths are 300
# characters long, saved new by their full paths and then replaced by paths
# relative to the current folder.
new_case long-paths
for which in native windows; do
  base="$work/long-paths/$which"
  folder="$base/$(printf 'f%.0s' {1..100})/$(printf 'g%.0s' {1..100})"
  mkdir -p "$folder"
  # A name that makes the path in the folder 300 characters long as Windows
  # writes it ("Z:" before the Linux path).
  report="$folder/$(printf 'r%.0s' $(seq $((297 - ${#folder} - 4)))).dbf"
  declaration="$folder/$(printf 'd%.0s' $(seq $((297 - ${#folder} - 4)))).xml"
  mv "$base/report.dbf" "$report"
  [[ ${#report} -eq 298 && ${#declaration} -eq 298 ]] || fail "long-paths: the paths are not 300 characters long"
  if [[ $which == native ]]; then
    run "$base" native 0 "$report" "$declaration"
    run "$base" native 0 "${report#"$base/"}" "${declaration#"$base/"}"
  else
    run "$base" windows 0 "$(windows_path "$report")" "$(windows_path "$declaration")"
    same_declaration long-paths "$declaration"
    echo "$older" >"$declaration"
    relative=${report#"$base/"} && relative_declaration=${declaration#"$base/"}
    run "$base" windows 0 "${relative//\//\\}" "${relative_declaration//\//\\}"
  fi
  same_declaration long-paths "$declaration"
  [[ $(ls -A "$folder") == $(printf '%s\n' "$(basename "$declaration")" "$(basename "$report")" | sort) ]] ||
    fail "long-paths: the $which program left $(ls -A "$folder")"
done

if ((failures)); then
  echo "$failures Windows end-to-end check(s) failed" >&2
  exit 1
fi
echo "Windows end-to-end checks passed"
