# Sourced by the operator's scripts (run-servers, install-services,
# restore-services): who holds a file or a TCP port, to name them when a
# command refuses. Reads /proc only; defines functions, runs nothing.

# The processes that have this open (a path, or socket:[INODE]) as
# "PID (command line)", comma-separated; empty when none can be seen.
holders() {
    find /proc/[0-9]*/fd -maxdepth 1 -type l -printf '%l\t%h\n' 2>/dev/null |
        awk -F'\t' -v target="$1" '$1 == target { split($2, part, "/"); print part[3] }' |
        sort -un | while read -r pid; do
            printf '%s (%s)\n' "$pid" "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | sed 's/ *$//')"
        done | paste -sd, - | sed 's/,/, /g'
}

# Who listens on the TCP port (any address): holders of its sockets; empty
# when the port is free.
port_holders() {
    local hex inode who
    hex=$(printf ':%04X' "$1")
    for inode in $(awk -v port="$hex" 'FNR > 1 && $4 == "0A" && substr($2, length($2) - 4) == port { print $10 }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -u); do
        who=$(holders "socket:[$inode]")
        echo "${who:-a process of another user}"
    done | paste -sd, - | sed 's/,/, /g'
}

# The holders of the servers' instance locks in a data folder laid out as
# make run's run/ (DIRECTORY/Prevent2nd..., data/Prevent2nd...): empty when
# no server runs on it.
server_holders() { # DATA_FOLDER
    local lock found who=""
    for lock in "$1/directory/Prevent2ndDirectoryServerInstance.lock" "$1/data/Prevent2ndAmbrixInstance.lock"; do
        [ -e "$lock" ] || continue
        ! flock -n "$lock" true 9>&- 2>/dev/null || continue
        found=$(holders "$(readlink -f "$lock")")
        who+="${who:+, }${found:-a process of another user}"
    done
    echo "$who"
}
