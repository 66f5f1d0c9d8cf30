# Reads the JUnit files that ctest --output-junit wrote, one for each run
# of scripts/test (the variable `runs` names the runs and `files` their
# files, in the same order, separated by "|"; a run that wrote no file
# shows as one of no cases), and prints the run's summary: for each run its cases, how many
# passed, failed and were skipped; then each reason for a skip once, with
# how many cases it skipped in all and the groups of tests it touched (a
# whole rig skipped shows as its one reason); and a last line of totals.
BEGIN {
    count = split(runs, run_names, "|")
    split(files, file_names, "|")
    for (i = 1; i <= count; i++)
        position[file_names[i]] = i
}
FNR == 1 { file = position[FILENAME] }
/<testcase / {
    name = $0
    sub(/.*<testcase name="/, "", name)
    sub(/".*/, "", name)
    status = $0
    sub(/.* status="/, "", status)
    sub(/".*/, "", status)
    group = name
    sub(/\..*/, "", group)
    cases[file]++
    if (status == "run") passed[file]++
    else if (status == "fail") failed[file]++
    else { skipped[file]++; want_reason = 1; reason = "" }
    next
}
want_reason && /: Skipped$/ { take_next = 1; next }
want_reason && take_next {
    reason = $0
    take_next = 0
    want_reason = 0
    note(reason, group)
    next
}
want_reason && /<\/testcase>/ {
    note("(no reason given)", group)
    want_reason = 0
}
function note(text, where) {
    gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
    gsub(/&apos;/, "'", text); gsub(/&amp;/, "\\&", text)
    if (!(text in reasons)) order[++reason_count] = text
    reasons[text]++
    if (index(" " groups[text] " ", " " where " ") == 0)
        groups[text] = groups[text] (groups[text] == "" ? "" : " ") where
}
END {
    print "== summary"
    for (i = 1; i <= count; i++) {
        printf "%-34s %4d cases: %4d passed, %d failed, %d skipped\n", run_names[i] ":",
            cases[i], passed[i], failed[i], skipped[i]
        all_passed += passed[i]; all_failed += failed[i]; all_skipped += skipped[i]
    }
    if (reason_count) print "skipped, by reason (cases in all runs; test groups):"
    for (i = 1; i <= reason_count; i++)
        printf "  %4d  %s (%s)\n", reasons[order[i]], order[i], groups[order[i]]
    printf "total: %d passed, %d failed, %d skipped\n", all_passed, all_failed, all_skipped
}
