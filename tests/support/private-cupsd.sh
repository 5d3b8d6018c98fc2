#!/usr/bin/env bash
# A private CUPS scheduler for tests, so that printing can be tested for real
# without touching the system's CUPS. Everything lives in one folder the caller
# owns (configuration, spool, cache, logs, state and the scheduler's Unix
# socket); clients reach it with CUPS_SERVER=<folder>/cups.sock. Its queues are
# raw and print to socket://127.0.0.1:PORT, where a small listener writes each
# job it receives, byte for byte, to <folder>/jobs/job-N.bin (N from 1).
#
# Usage: private-cupsd.sh COMMAND FOLDER [ARGUMENTS]
#   start FOLDER             start the scheduler and the listener, no queue yet;
#                            prints the value for CUPS_SERVER
#   ipv6-server FOLDER       print the scheduler's address on [::1], where it
#                            listens too, as CUPS_SERVER takes it: [::1]:PORT
#   add-queue FOLDER NAME [--default] [--ppd FILE]
#                            add an enabled, accepting raw queue, or one of
#                            the PPD FILE (which says the paper's margins)
#   add-class FOLDER NAME MEMBER...
#                            add an enabled, accepting class of these queues
#   remove-queue FOLDER NAME
#   disable|enable|reject|accept FOLDER NAME
#                            stop or start a queue, or make it refuse or take jobs
#   wait-job FOLDER N        wait until job N has arrived completely; prints its path
#   pending-jobs FOLDER      print the number of jobs the scheduler has not finished
#   job-attributes FOLDER N  print the attributes of job N as the scheduler
#                            holds them, one "name (type) = value" a line
#   hold-jobs FOLDER NAME    make the queue hold each new job until released,
#                            so that its attributes can be read
#   release-job FOLDER N     let held job N print
#   stop FOLDER              stop the scheduler and the listener
#
# Every wait has a deadline of PRIVATE_CUPSD_TIMEOUT seconds (default 30).
set -euo pipefail

die() {
    echo "private-cupsd: $*" >&2
    exit 1
}

((${#} >= 2)) || die "usage: $(basename "$0") COMMAND FOLDER [ARGUMENTS]"
command=$1
folder=$2
shift 2
[[ -d $folder ]] || die "no such folder: $folder"
folder=$(cd "$folder" && pwd)

timeout_seconds=${PRIVATE_CUPSD_TIMEOUT:-30}
# cupsd and the queue commands live in sbin, outside a normal user's PATH.
export PATH="$PATH:/usr/sbin:/sbin"
export CUPS_SERVER="$folder/cups.sock"
# Keep the client tools away from the system's client.conf and lpoptions.
export CUPS_SERVERROOT="$folder/client"
unset LPDEST PRINTER

now_ms() {
    local now=${EPOCHREALTIME/[.,]/}
    echo $((now / 1000))
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds or the
# deadline passes.
wait_until() {
    local description=$1
    shift
    local deadline=$(($(now_ms) + timeout_seconds * 1000))
    until "$@"; do
        if (($(now_ms) >= deadline)); then
            echo "private-cupsd: gave up after ${timeout_seconds}s waiting for $description" >&2
            return 1
        fi
        sleep 0.05
    done
}

# A process that has ended but is not yet reaped by its new parent still
# answers kill -0, so its state is read instead: Z is a zombie.
process_alive() {
    local pid_file=$1 stat
    [[ -s $pid_file ]] || return 1
    stat=$(cat "/proc/$(<"$pid_file")/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}

show_log_and_die() {
    echo "private-cupsd: $1; scheduler log follows" >&2
    cat "$folder/log/cupsd.out" "$folder/log/error_log" >&2 2>/dev/null || true
    exit 1
}

scheduler_answers() {
    process_alive "$folder/cupsd.pid" || show_log_and_die "cupsd has exited"
    [[ $(lpstat -r 2>/dev/null) == "scheduler is running" ]]
}

write_configuration() {
    local user group system_group
    if (($(id -u) == 0)); then
        # cupsd refuses User root; the backends run as lp, which can reach the
        # spool because the folder is opened up below.
        user="lp"
        group="lp"
        system_group=root
    else
        user=$(id -un)
        group=$(id -gn)
        system_group=$group
    fi

    mkdir -p "$folder"/{conf/ppd,conf/ssl,spool/tmp,cache,state,log,jobs,client}
    if (($(id -u) == 0)); then
        chmod 755 "$folder"
    fi

    cat >"$folder/conf/cups-files.conf" <<EOF
ServerRoot $folder/conf
RequestRoot $folder/spool
TempDir $folder/spool/tmp
CacheDir $folder/cache
StateDir $folder/state
ErrorLog $folder/log/error_log
AccessLog $folder/log/access_log
PageLog $folder/log/page_log
Printcap $folder/state/printcap
User $user
Group $group
SystemGroup $system_group
FileDevice No
EOF

    # A free port of [::1], taken again by the scheduler. Without an IPv6
    # loopback address only the socket is listened on, and ipv6-server fails.
    local listen_ipv6=
    rm -f "$folder/ipv6.port"
    if ipv6_port=$(python3 -c 'import socket
s = socket.socket(socket.AF_INET6)
s.bind(("::1", 0))
print(s.getsockname()[1])' 2>/dev/null); then
        echo "$ipv6_port" >"$folder/ipv6.port"
        listen_ipv6="Listen [::1]:$ipv6_port"
    fi
    cat >"$folder/conf/cupsd.conf" <<EOF
Listen $folder/cups.sock
$listen_ipv6
LogLevel info
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
ErrorPolicy abort-job
PreserveJobHistory No
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

start_scheduler() {
    cupsd -t -c "$folder/conf/cupsd.conf" -s "$folder/conf/cups-files.conf" \
        >"$folder/log/cupsd-test.out" 2>&1 ||
        die "cupsd rejects the configuration: $(cat "$folder/log/cupsd-test.out")"
    cupsd -f -c "$folder/conf/cupsd.conf" -s "$folder/conf/cups-files.conf" \
        </dev/null >"$folder/log/cupsd.out" 2>&1 &
    echo $! >"$folder/cupsd.pid"
    wait_until "the scheduler to answer on $CUPS_SERVER" scheduler_answers ||
        show_log_and_die "the scheduler did not answer"
}

# Accepts connections on a free port of 127.0.0.1 and keeps what each brings.
listener_program=$(
    cat <<'EOF'
import os, socket, sys

jobs_folder, port_file = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen()
with open(port_file + ".part", "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(port_file + ".part", port_file)

number = 0
while True:
    connection, _ = server.accept()
    chunks = []
    with connection:
        while chunk := connection.recv(65536):
            chunks.append(chunk)
    # A connection that brought nothing is a printer probe, not a job.
    if not chunks:
        continue
    number += 1
    part = os.path.join(jobs_folder, f"job-{number}.part")
    with open(part, "wb") as f:
        f.write(b"".join(chunks))
    # The rename marks the job as complete for whoever waits for it.
    os.rename(part, os.path.join(jobs_folder, f"job-{number}.bin"))
EOF
)

start_listener() {
    python3 -c "$listener_program" "$folder/jobs" "$folder/listener.port" \
        </dev/null >"$folder/log/listener.out" 2>&1 &
    echo $! >"$folder/listener.pid"
    listener_ready() {
        process_alive "$folder/listener.pid" || die "the listener has exited: $(cat "$folder/log/listener.out")"
        [[ -s $folder/listener.port ]]
    }
    wait_until "the job listener to start" listener_ready
}

queue_listed() {
    lpstat -p "$1" >/dev/null 2>&1
}

queue_gone() {
    ! queue_listed "$1"
}

queue_is_default() {
    [[ $(lpstat -d 2>/dev/null) == "system default destination: $1" ]]
}

# queue_shows NAME PATTERN: lpstat -p says PATTERN of the queue.
queue_shows() {
    [[ $(lpstat -p "$1" 2>/dev/null) == *"$2"* ]]
}

queue_accepting() {
    [[ $(lpstat -a "$1" 2>/dev/null) == "$1 accepting requests"* ]]
}

queue_rejecting() {
    [[ $(lpstat -a "$1" 2>/dev/null) == "$1 not accepting requests"* ]]
}

stop_process() {
    local pid_file=$1
    if ! process_alive "$pid_file"; then
        rm -f "$pid_file"
        return 0
    fi
    kill -TERM "$(<"$pid_file")" 2>/dev/null || true
    # A test that failed while it held the process stopped (SIGSTOP) leaves
    # it so: it must run on to take the TERM.
    kill -CONT "$(<"$pid_file")" 2>/dev/null || true
    if ! wait_until "$(basename "$pid_file" .pid) to end" eval "! process_alive '$pid_file'"; then
        kill -KILL "$(<"$pid_file")" 2>/dev/null || true
    fi
    rm -f "$pid_file"
}

need_queue_name() {
    ((${#} >= 1)) || die "$command needs a queue name"
}

case $command in
start)
    process_alive "$folder/cupsd.pid" && die "a scheduler already runs in $folder"
    # A start that fails half way leaves nothing running.
    trap 'stop_process "$folder/cupsd.pid"; stop_process "$folder/listener.pid"' EXIT
    write_configuration
    start_scheduler
    start_listener
    trap - EXIT
    echo "$CUPS_SERVER"
    ;;
ipv6-server)
    [[ -s $folder/ipv6.port ]] || die "the scheduler does not listen on [::1]: this machine has no IPv6 loopback address"
    echo "[::1]:$(<"$folder/ipv6.port")"
    ;;
add-queue)
    need_queue_name "$@"
    name=$1
    shift
    default=false
    model=()
    while ((${#} > 0)); do
        case $1 in
        --default) default=true ;;
        --ppd)
            ((${#} >= 2)) || die "--ppd needs a file"
            model=(-P "$2")
            shift
            ;;
        *) die "add-queue: unknown argument $1" ;;
        esac
        shift
    done
    port=$(<"$folder/listener.port")
    # Without a model a raw queue, so each job reaches the listener unchanged.
    lpadmin -p "$name" -v "socket://127.0.0.1:$port" "${model[@]}" -E \
        >"$folder/log/lpadmin.out" 2>&1 ||
        die "lpadmin could not add $name: $(cat "$folder/log/lpadmin.out")"
    cupsenable "$name"
    cupsaccept "$name"
    wait_until "queue $name to be listed" queue_listed "$name"
    wait_until "queue $name to accept jobs" queue_accepting "$name"
    if $default; then
        lpadmin -d "$name"
        wait_until "queue $name to become the default" queue_is_default "$name"
    fi
    ;;
add-class)
    ((${#} >= 2)) || die "add-class needs a name and its members"
    name=$1
    shift
    for member in "$@"; do
        lpadmin -p "$member" -c "$name" >"$folder/log/lpadmin.out" 2>&1 ||
            die "lpadmin could not add $member to $name: $(cat "$folder/log/lpadmin.out")"
    done
    cupsenable "$name"
    cupsaccept "$name"
    wait_until "class $name to be listed" queue_listed "$name"
    wait_until "class $name to accept jobs" queue_accepting "$name"
    ;;
remove-queue)
    need_queue_name "$@"
    lpadmin -x "$1"
    wait_until "queue $1 to be removed" queue_gone "$1"
    ;;
disable)
    need_queue_name "$@"
    cupsdisable "$1"
    wait_until "queue $1 to be stopped" queue_shows "$1" "disabled"
    ;;
enable)
    need_queue_name "$@"
    cupsenable "$1"
    wait_until "queue $1 to be started" queue_shows "$1" "enabled"
    ;;
reject)
    need_queue_name "$@"
    cupsreject "$1"
    wait_until "queue $1 to reject jobs" queue_rejecting "$1"
    ;;
accept)
    need_queue_name "$@"
    cupsaccept "$1"
    wait_until "queue $1 to accept jobs" queue_accepting "$1"
    ;;
wait-job)
    ((${#} >= 1)) || die "wait-job needs a job number"
    job_file="$folder/jobs/job-$1.bin"
    wait_until "job $1 to arrive at the listener" test -f "$job_file"
    echo "$job_file"
    ;;
pending-jobs)
    lpstat -o | grep -c . || true
    ;;
job-attributes)
    ((${#} >= 1)) || die "job-attributes needs a job number"
    # ipptool reaches a Unix socket by its path, encoded as the URI's host.
    socket_host=${CUPS_SERVER//\//%2F}
    ipptool -t -d "job_id=$1" "ipp://$socket_host/jobs/" /dev/stdin <<'EOF' |
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job_id
  ATTR name requesting-user-name $user
  ATTR keyword requested-attributes all
  STATUS successful-ok
  DISPLAY job-id
  DISPLAY job-state
  DISPLAY job-printer-uri
  DISPLAY document-format-detected
  DISPLAY media
  DISPLAY print-scaling
  DISPLAY media-source
  DISPLAY job-hold-until
  DISPLAY sides
  DISPLAY number-up
}
EOF
        sed -n 's/^ *\([a-z-]* ([a-zA-Z]*) = .*\)$/\1/p'
    ;;
hold-jobs)
    need_queue_name "$@"
    lpadmin -p "$1" -o job-hold-until-default=indefinite
    ;;
release-job)
    ((${#} >= 1)) || die "release-job needs a job number"
    lp -i "$1" -H resume >/dev/null
    ;;
stop)
    stop_process "$folder/cupsd.pid"
    stop_process "$folder/listener.pid"
    ;;
*)
    die "unknown command: $command"
    ;;
esac
