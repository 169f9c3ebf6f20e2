# Shared by the shell-driven tests (sourced): skip and fail with the logs of the run, and wait
# for a text in a file. A test sets `work` to its own folder before it can fail.

# skip WHY: ends the test as skipped (ctest's SKIP_RETURN_CODE 77), saying why.
skip() {
    echo "SKIP: $*"
    exit 77
}

# fail WHY: ends the test as failed, with the end of every log in the run's folder.
fail() {
    echo "FAIL: $*"
    local f
    for f in "$work"/*.log; do
        [ -f "$f" ] && { echo "--- $(basename "$f")"; tail -n 40 "$f"; }
    done
    exit 1
}

# waitfor FILE TEXT SECONDS: true once the file holds the text, false after that many seconds.
waitfor() {
    local i
    for ((i = 0; i < $3 * 10; i++)); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
