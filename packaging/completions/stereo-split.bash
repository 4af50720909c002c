# bash completion for stereo-split

_stereo_split() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --out-dir)
            _filedir -d
            return
            ;;
        --files-from)
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'bmp png jpg jpeg tif tiff jps mpo' -- "$cur"))
            return
            ;;
        -j | --jobs | --memory | --quality | --shard)
            # a number, a size or K/N: nothing to offer
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--flip --pair --colour --color --out-dir --format
            --quality -j --jobs --memory -n --no-clobber --files-from -0 --null --shard
            -q --quiet -v --verbose -h --help -V --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _stereo_split stereo-split
