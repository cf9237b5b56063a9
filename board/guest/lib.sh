# Helpers of the board's system tests, sourced by each test script. Every
# check prints one result line that the host collects:
#   BOARD-CHECK ok   <test>: <what was checked>
#   BOARD-CHECK FAIL <test>: <what was checked> (<what was seen>)
# A test script's exit status is its number of failed checks.

failures=0
test_name=$(basename "$0" .sh)

pass() { echo "BOARD-CHECK ok   $test_name: $1"; }
fail() {
    # One line, so that the host's summary can quote it.
    echo "BOARD-CHECK FAIL $test_name: $1 ($(printf '%s' "$2" | tr '\n' '|'))"
    failures=$((failures + 1))
}

# expect WHAT EXPECTED ACTUAL
expect() {
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "expected '$2', got '$3'"; fi
}

# centiseconds: the time since boot. The kernel writes the uptime as
# seconds, a point and two digits ("0.54"); glued together, those would
# start with a zero within the first second after boot, which shell
# arithmetic takes for octal ("054", and "089" is no number at all). The
# two digits count with a leading 1 instead, taken off again.
centiseconds() {
    read -r up rest </proc/uptime
    echo $((${up%.*} * 100 + 1${up#*.} - 100))
}

# wait_for SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds,
# for at most SECONDS (under emulation each try itself takes a while).
wait_for() {
    local deadline=$(($(centiseconds) + $1 * 100))
    shift
    while ! "$@" 2>/dev/null; do
        [ "$(centiseconds)" -lt $deadline ] || return 1
        usleep 50000
    done
}

# at_least N COMMAND...: true when COMMAND prints a number of at least N
# (for wait_for, which must run the count again at each try).
at_least() {
    local want=$1
    shift
    [ "$("$@")" -ge "$want" ]
}

# brightness LED: what the kernel reports for the LED class device.
brightness() { cat "/sys/class/leds/$1/brightness"; }

# cpu_ticks PID: user plus system time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

finish() { exit $failures; }
