"""The instructions each function ran itself in one callgrind profile (--dump-instr=no), read by
bench/symbol_order.sh and bench/hot_text.sh."""
import re


def self_costs(lines, rename=lambda name: name):
    """Maps each function that ran instructions of its own to their count. `lines` are the
    profile's lines; `rename` turns callgrind's name of a function into the caller's."""
    costs, names, current, skip = {}, {}, None, False
    for line in lines:
        m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                names[m.group(2)] = rename(m.group(3))
            if m.group(1) == "fn":
                current = names.get(m.group(2))
            continue
        if line.startswith("calls="):
            skip = True  # the next line is the call's inclusive cost
            continue
        if line[:1].isdigit() or line[:1] in "+-*":
            if skip:
                skip = False
                continue
            parts = line.split()
            if current and len(parts) >= 2 and parts[1].isdigit():
                costs[current] = costs.get(current, 0) + int(parts[1])
    return costs
