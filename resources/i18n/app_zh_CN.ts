<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>Can&apos;t run</source>
        <translation>无法运行</translation>
    </message>
    <message>
        <source>An app instance is running</source>
        <translation>一个程序实例已经在运行</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>N/A</translation>
    </message>
    <message>
        <source>%1Day%2Hour</source>
        <translation>%1天%2小时</translation>
    </message>
    <message>
        <source>%1Hour%2Min</source>
        <translation>%1小时%2分钟</translation>
    </message>
    <message>
        <source>%1Min</source>
        <translation>%1分钟</translation>
    </message>
    <message>
        <source>Valid until yyyy/MM/dd</source>
        <translation>有限期至yyyy/MM/dd</translation>
    </message>
</context>
</TS>
