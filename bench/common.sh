# Sourced by the benchmark scripts: the machine-readable lines that bench/all collects
# (each script's own human output around them stays as it is).
#
#   result WORK OURS PEER RATIO GOAL MET   one row of the goal table:  RESULT<TAB>WORK<TAB>...
#   note TEXT                              a line to print under it:   NOTE<TAB>TEXT
result() {
    printf 'RESULT\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$6"
}
note() { printf 'NOTE\t%s\n' "$1"; }

# yesIf AWK-CONDITION: "yes" when the condition holds, else "no".
yesIf() { awk "BEGIN { print ($1) ? \"yes\" : \"no\" }"; }
