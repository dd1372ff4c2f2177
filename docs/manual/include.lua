-- A code block with an include attribute takes its text from that file
-- (relative to the source tree's root), so the manual shows the very files the
-- manual test compiles and renders.
local base = nil

function Meta(meta)
  if meta['manual-dir'] then
    base = pandoc.utils.stringify(meta['manual-dir'])
  end
end

function CodeBlock(block)
  local name = block.attributes['include']
  if not name then
    return nil
  end
  local path = (base and (base .. '/') or '') .. name
  local file = io.open(path, 'r')
  if not file then
    error('cannot read the included file ' .. path)
  end
  block.text = file:read('a'):gsub('\n$', '')
  file:close()
  block.attributes['include'] = nil
  return block
end

return {{Meta = Meta}, {CodeBlock = CodeBlock}}
