# fish completion for pelorin-ctl

set -l commands tabs search activate browsers bridge hotkey match rank script favicon profiles help
set -l bridged chrome chromium arc brave edge vivaldi opera firefox

complete -c pelorin-ctl -f
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -l verbose -d 'Log to stderr'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the commands'

complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a tabs -d 'List every open tab'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a search -d 'Rank the open tabs for a query'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a activate -d 'Bring a tab to the front'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a browsers -d 'List the supported browsers'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a bridge -d 'Connect the browsers to Pelorin'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a hotkey -d 'Describe or listen for a hotkey'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a match -d 'Run the fuzzy matcher once'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a rank -d 'Rank the tabs of a file'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a script -d 'Run an AppleScript file'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a favicon -d 'Look up a stored favicon'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a profiles -d 'List Google Chrome profiles'
complete -c pelorin-ctl -n "not __fish_seen_subcommand_from $commands" -a help -d 'Show the commands'

complete -c pelorin-ctl -n "__fish_seen_subcommand_from $commands; and not __fish_seen_subcommand_from help" -l json -d 'Print JSON'

complete -c pelorin-ctl -n "__fish_seen_subcommand_from bridge; and not __fish_seen_subcommand_from install uninstall status" -a 'install uninstall status'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from bridge" -l browser -x -a "$bridged" -d 'Only this browser'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from bridge" -l data-dir -x -a '(__fish_complete_directories)' -d 'The browser user-data folder'

complete -c pelorin-ctl -n "__fish_seen_subcommand_from hotkey; and not __fish_seen_subcommand_from describe listen forget" -a 'describe listen forget'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from listen" -l combo -x -d 'The combination as JSON'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from listen" -l count -x -d 'Exit after N presses'

complete -c pelorin-ctl -n "__fish_seen_subcommand_from tabs search" -l recent -d 'Most recently used first'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from rank" -l tabs -r -F -d 'The tab file'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from script" -F
complete -c pelorin-ctl -n "__fish_seen_subcommand_from script" -l simulate -r -F -d 'A simulated browser'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from favicon" -l browser -x -a "safari $bridged" -d 'The browser'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from favicon" -l out -r -F -d 'Write the image to a file'
complete -c pelorin-ctl -n "__fish_seen_subcommand_from profiles" -l windows -r -F -d 'A JSON list of windows'
